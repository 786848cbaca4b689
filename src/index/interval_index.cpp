#include "index/interval_index.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>

#include "index/index_errors.h"
#include "types/float_text.h"
#include "types/scalar_display.h"

namespace qv::index {

namespace {

bool left_closed(IntervalClosed c) { return c == IntervalClosed::Left || c == IntervalClosed::Both; }
bool right_closed(IntervalClosed c) { return c == IntervalClosed::Right || c == IntervalClosed::Both; }

bool contains_point(const IntervalValue& iv, double x) {
  return (x > iv.left || (left_closed(iv.closed) && x >= iv.left)) &&
         (x < iv.right || (right_closed(iv.closed) && x <= iv.right));
}

// Every comparison with NaN is false, so a pair with a NaN endpoint overlaps.
bool overlap(const IntervalValue& a, const IntervalValue& b) {
  if (a.left > b.right || b.left > a.right) return false;
  if (a.right == b.left) return right_closed(a.closed) && left_closed(b.closed);
  if (b.right == a.left) return right_closed(b.closed) && left_closed(a.closed);
  return true;
}

// NaN is greater than every number and equal to NaN.
int cmp_nan_last(double x, double y) {
  const bool xn = std::isnan(x);
  const bool yn = std::isnan(y);
  if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int cmp_bounds(const IntervalValue& a, const IntervalValue& b) {
  const int c = cmp_nan_last(a.left, b.left);
  return c != 0 ? c : cmp_nan_last(a.right, b.right);
}

bool same_endpoint(double x, double y) {
  if (std::isnan(x) && std::isnan(y)) return true;
  if (x == 0.0 && y == 0.0) return true;
  return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

enum class Located : std::uint8_t { Found, NotFound, Multiple };

Located locate(const IntervalIndex& index, double point, std::uint64_t& position) {
  if (index.intervals.empty() || std::isnan(point)) return Located::NotFound;
  bool found = false;
  for (std::uint64_t i = 0; i < index.intervals.size(); ++i) {
    if (!contains_point(index.intervals[i], point)) continue;
    if (found) return Located::Multiple;
    found = true;
    position = i;
  }
  return found ? Located::Found : Located::NotFound;
}

bool any_pair_overlaps(const std::vector<IntervalValue>& v) {
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (overlap(v[i], v[j])) return true;
  return false;
}

}  // namespace

std::vector<std::uint8_t> interval_index_contains(const IntervalIndex& index, double point) {
  std::vector<std::uint8_t> out(index.intervals.size(), 0);
  if (std::isnan(point)) return out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = contains_point(index.intervals[i], point) ? 1 : 0;
  return out;
}

std::uint64_t interval_index_locate_point(const IntervalIndex& index, double point) {
  std::uint64_t position = 0;
  switch (locate(index, point, position)) {
    case Located::Found: return position;
    case Located::Multiple:
      throw IndexEngineError::invalid_argument(
          fmt::format("point {} overlaps multiple intervals", types::float_display_text(point)));
    case Located::NotFound: break;
  }
  throw IndexEngineError::invalid_argument(
      fmt::format("point {} not found in IntervalIndex", types::float_display_text(point)));
}

std::vector<std::int64_t> interval_index_get_indexer(const IntervalIndex& index, std::span<const double> points) {
  std::vector<std::int64_t> out(points.size(), -1);
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::uint64_t position = 0;
    if (locate(index, points[k], position) == Located::Found) out[k] = static_cast<std::int64_t>(position);
  }
  return out;
}

std::vector<std::uint8_t> interval_index_overlaps(const IntervalIndex& index, const IntervalValue& other) {
  std::vector<std::uint8_t> out(index.intervals.size(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = overlap(index.intervals[i], other) ? 1 : 0;
  return out;
}

bool interval_index_is_overlapping(const IntervalIndex& index) { return any_pair_overlaps(index.intervals); }

bool interval_index_is_monotonic_increasing(const IntervalIndex& index) {
  const auto& v = index.intervals;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (cmp_bounds(v[i], v[i - 1]) < 0) return false;
  return true;
}

bool interval_index_is_monotonic_decreasing(const IntervalIndex& index) {
  const auto& v = index.intervals;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (cmp_bounds(v[i], v[i - 1]) > 0) return false;
  return true;
}

bool interval_index_is_non_overlapping_monotonic(const IntervalIndex& index) {
  if (index.intervals.size() < 2) return true;
  if (!interval_index_is_monotonic_increasing(index) && !interval_index_is_monotonic_decreasing(index)) return false;
  return !any_pair_overlaps(index.intervals);
}

bool interval_index_is_unique(const IntervalIndex& index) {
  const auto& v = index.intervals;
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (same_endpoint(v[i].left, v[j].left) && same_endpoint(v[i].right, v[j].right) && v[i].closed == v[j].closed)
        return false;
  return true;
}

Index interval_index_to_index(const IntervalIndex& index) {
  LabelVec labels;
  labels.reserve(index.intervals.size());
  for (const IntervalValue& iv : index.intervals) labels.push_back(IndexLabel::utf8(types::interval_display(iv)));
  Index out = index_new(std::move(labels));
  if (index.name) out.set_name(label_name_clone(*index.name));
  return out;
}

}  // namespace qv::index
