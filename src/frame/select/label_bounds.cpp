#include "frame/select/label_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "frame/model/frame_error.h"
#include "frame/select/truncate.h"
#include "index/index_errors.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace label_bounds_local {

using types::IndexLabel;
using types::IndexLabelKind;
using types::IntervalClosed;
using types::IntervalValue;

constexpr std::string_view kIntervalOrderText =
    "can only get slices from an IntervalIndex if bounds are non-overlapping and all monotonic increasing or "
    "decreasing";

bool left_closed(IntervalClosed c) { return c == IntervalClosed::Left || c == IntervalClosed::Both; }
bool right_closed(IntervalClosed c) { return c == IntervalClosed::Right || c == IntervalClosed::Both; }

bool contains(const IntervalValue& iv, double x) {
  const bool above = x > iv.left || (x == iv.left && left_closed(iv.closed));
  const bool below = x < iv.right || (x == iv.right && right_closed(iv.closed));
  return above && below;
}

// Int64 and Float64 count as one kind for the sorted rule.
IndexLabelKind number_kind(IndexLabelKind k) { return k == IndexLabelKind::Float64 ? IndexLabelKind::Int64 : k; }

bool is_number(const IndexLabel& l) { return l.is(IndexLabelKind::Int64) || l.is(IndexLabelKind::Float64); }

// The probe one step past the key: the next integer for an integer key (the next float
// when that integer would overflow), the next representable float for a float key.
double step_probe(const IndexLabel& key, bool up) {
  const double inf = std::numeric_limits<double>::infinity();
  if (key.is(IndexLabelKind::Int64)) {
    std::int64_t moved = 0;
    const bool overflow = up ? __builtin_add_overflow(key.as_int64(), 1, &moved)
                             : __builtin_sub_overflow(key.as_int64(), 1, &moved);
    if (!overflow) return static_cast<double>(moved);
    return std::nextafter(static_cast<double>(key.as_int64()), up ? inf : -inf);
  }
  return std::nextafter(key.as_f64(), up ? inf : -inf);
}

double key_value(const IndexLabel& key) {
  return key.is(IndexLabelKind::Int64) ? static_cast<double>(key.as_int64()) : key.as_f64();
}

// Ends in non-decreasing order: Start counts ends below the probe, Stop ends at or below;
// decreasing ends count those above, and at or above.

std::uint64_t count_ends(const std::vector<double>& ends, double probe, bool start_side) {
  const bool increasing = std::is_sorted(ends.begin(), ends.end());
  const auto n = [&](auto pred) {
    return static_cast<std::uint64_t>(std::partition_point(ends.begin(), ends.end(), pred) - ends.begin());
  };
  if (increasing) {
    return start_side ? n([&](double e) { return e < probe; }) : n([&](double e) { return e <= probe; });
  }
  return start_side ? n([&](double e) { return e > probe; }) : n([&](double e) { return e >= probe; });
}

std::uint64_t count_labels(std::span<const IndexLabel> labels, const IndexLabel& key, bool increasing,
                           bool start_side) {
  const auto n = [&](auto pred) {
    return static_cast<std::uint64_t>(
        std::partition_point(labels.begin(), labels.end(),
                             [&](const IndexLabel& l) { return pred(types::label_cmp(l, key)); }) -
        labels.begin());
  };
  if (increasing) return start_side ? n([](int c) { return c < 0; }) : n([](int c) { return c <= 0; });
  return start_side ? n([](int c) { return c > 0; }) : n([](int c) { return c >= 0; });
}

std::optional<LocSliceBounds> interval_rule(std::span<const IndexLabel> labels, const std::optional<IndexLabel>& start,
                                            const std::optional<IndexLabel>& stop) {
  if (labels.empty() || (start && !is_number(*start)) || (stop && !is_number(*stop))) return std::nullopt;
  std::vector<IntervalValue> intervals;
  intervals.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Interval)) return std::nullopt;
    if (l.as_interval().closed != labels.front().as_interval().closed) return std::nullopt;
    intervals.push_back(l.as_interval());
  }
  const std::uint64_t lo = start ? interval_slice_bound(*start, intervals, SliceSide::Start) : 0;
  const std::uint64_t hi = stop ? interval_slice_bound(*stop, intervals, SliceSide::Stop) : labels.size();
  return LocSliceBounds{lo < hi, lo, hi > 0 ? hi - 1 : 0};
}

LocSliceBounds exact_rule(std::span<const IndexLabel> labels, const std::optional<IndexLabel>& start,
                          const std::optional<IndexLabel>& stop) {
  std::uint64_t lo = 0;
  if (start) {
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [&](const IndexLabel& l) { return types::label_eq(l, *start); });
    if (it == labels.end()) {
      throw FrameError::compatibility_rejected("loc slice start label not found: " +
                                               types::index_label_debug_fmt(*start));
    }
    lo = static_cast<std::uint64_t>(it - labels.begin());
  }
  if (labels.empty()) {
    if (stop) {
      throw FrameError::compatibility_rejected("loc slice stop label not found: " +
                                               types::index_label_debug_fmt(*stop));
    }
    return LocSliceBounds{false, lo, 0};
  }
  std::uint64_t hi = labels.size() - 1;
  if (stop) {
    const auto it = std::find_if(labels.rbegin(), labels.rend(),
                                 [&](const IndexLabel& l) { return types::label_eq(l, *stop); });
    if (it == labels.rend()) {
      throw FrameError::compatibility_rejected("loc slice stop label not found: " +
                                               types::index_label_debug_fmt(*stop));
    }
    hi = static_cast<std::uint64_t>(labels.rend() - it) - 1;
  }
  return LocSliceBounds{hi >= lo, lo, hi};
}

}  // namespace label_bounds_local
}  // namespace

std::optional<types::IndexLabel> loc_slice_key(bool all_datetime, const std::optional<types::IndexLabel>& key,
                                               SliceSide side) {
  if (!key || !all_datetime || !key->is(types::IndexLabelKind::Utf8)) return key;
  const auto [first, last] = parse_partial_date_key(key->as_utf8());
  return types::IndexLabel::datetime64(side == SliceSide::Start ? first : last);
}

std::uint64_t interval_slice_bound(const types::IndexLabel& key, std::span<const types::IntervalValue> intervals,
                                   SliceSide side) {
  using namespace label_bounds_local;
  QV_CHECK(is_number(key), "interval slice key is a number");
  const bool start_side = side == SliceSide::Start;
  const double x = key_value(key);
  const std::size_t n = intervals.size();

  std::optional<std::size_t> first_hit;
  std::size_t last_hit = 0;
  bool consecutive = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!contains(intervals[i], x)) continue;
    if (first_hit && i != last_hit + 1) consecutive = false;
    if (!first_hit) first_hit = i;
    last_hit = i;
  }
  if (first_hit) {
    if (!consecutive) {
      throw index::IndexEngineError::key_error("Cannot get " + std::string(start_side ? "left" : "right") +
                                               " slice bound for non-unique label: " + types::label_to_string(key));
    }
    return start_side ? *first_hit : last_hit + 1;
  }

  // No interval holds the key: they must be disjoint and ordered one way or the other.
  const auto apart = [](const IntervalValue& earlier, const IntervalValue& later) {
    return later.left > earlier.right || (later.left == earlier.right && earlier.closed != IntervalClosed::Both);
  };
  bool forward = true;
  bool backward = true;
  for (std::size_t i = 1; i < n; ++i) {
    forward = forward && apart(intervals[i - 1], intervals[i]);
    backward = backward && apart(intervals[i], intervals[i - 1]);
  }
  if (!forward && !backward) throw index::IndexEngineError::key_error(std::string(kIntervalOrderText));

  std::vector<double> lefts(n);
  std::vector<double> rights(n);
  for (std::size_t i = 0; i < n; ++i) {
    lefts[i] = intervals[i].left;
    rights[i] = intervals[i].right;
  }
  const bool lefts_increasing = std::is_sorted(lefts.begin(), lefts.end());
  // Increasing intervals: the start searches the right ends, the stop the left ends.
  const bool search_rights = lefts_increasing == start_side;
  const IntervalClosed closed = n > 0 ? intervals[0].closed : IntervalClosed::Right;
  double probe = x;
  if (search_rights && !right_closed(closed)) probe = step_probe(key, true);
  if (!search_rights && !left_closed(closed)) probe = step_probe(key, false);
  return count_ends(search_rights ? rights : lefts, probe, start_side);
}

LocSliceBounds loc_slice_bounds(std::span<const types::IndexLabel> labels,
                                const std::optional<types::IndexLabel>& start_key,
                                const std::optional<types::IndexLabel>& stop_key) {
  using namespace label_bounds_local;
  const bool all_datetime =
      std::all_of(labels.begin(), labels.end(), [](const IndexLabel& l) { return l.is(IndexLabelKind::Datetime64); });
  const bool text_key = all_datetime && ((start_key && start_key->is(IndexLabelKind::Utf8)) ||
                                         (stop_key && stop_key->is(IndexLabelKind::Utf8)));
  const std::optional<IndexLabel> start = loc_slice_key(all_datetime, start_key, SliceSide::Start);
  const std::optional<IndexLabel> stop = loc_slice_key(all_datetime, stop_key, SliceSide::Stop);

  if (auto bounds = interval_rule(labels, start, stop)) return *bounds;
  if (labels.empty()) return exact_rule(labels, start, stop);

  const IndexLabelKind kind = number_kind(labels.front().kind());
  const auto same_kind = [kind](const IndexLabel& l) { return number_kind(l.kind()) == kind; };
  if (!std::all_of(labels.begin(), labels.end(), same_kind) || (start && !same_kind(*start)) ||
      (stop && !same_kind(*stop))) {
    return exact_rule(labels, start, stop);
  }
  const int order = label_sort_direction(labels, text_key);
  if (order == 0) return exact_rule(labels, start, stop);
  const bool increasing = order > 0;
  const std::uint64_t lo = start ? count_labels(labels, *start, increasing, true) : 0;
  const std::uint64_t hi = stop ? count_labels(labels, *stop, increasing, false) : labels.size();
  return LocSliceBounds{lo < hi, lo, hi > 0 ? hi - 1 : 0};
}

std::vector<std::uint64_t> loc_slice_positions(const index::Index& index, const std::optional<types::IndexLabel>& start,
                                               const std::optional<types::IndexLabel>& stop) {
  std::vector<std::uint64_t> positions;
  const std::span<const types::IndexLabel> labels = index::index_values_slice(index);
  if (labels.empty()) return positions;
  const LocSliceBounds b = loc_slice_bounds(labels, start, stop);
  if (!b.non_empty) return positions;
  positions.reserve(b.end - b.start + 1);
  for (std::uint64_t p = b.start; p <= b.end; ++p) positions.push_back(p);
  return positions;
}

int label_sort_direction(std::span<const types::IndexLabel> labels, bool increasing_only) {
  bool increasing = true;
  for (std::size_t i = 1; i < labels.size(); ++i) {
    if (types::label_cmp(labels[i - 1], labels[i]) > 0) {
      increasing = false;
      break;
    }
  }
  if (increasing) return 1;
  if (increasing_only) return 0;
  for (std::size_t i = 1; i < labels.size(); ++i) {
    if (types::label_cmp(labels[i - 1], labels[i]) < 0) return 0;
  }
  return -1;
}

}  // namespace qv::frame
