#include "frame/select/label_kernels.h"

#include <cmath>

#include <fmt/format.h>

#include "frame/model/series.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace label_kernels_local {

constexpr double kLkTwoPow63 = 9223372036854775808.0;

bool lk_closed_left(types::IntervalClosed c) { return c == types::IntervalClosed::Left || c == types::IntervalClosed::Both; }
bool lk_closed_right(types::IntervalClosed c) { return c == types::IntervalClosed::Right || c == types::IntervalClosed::Both; }

}  // namespace label_kernels_local
}  // namespace

using namespace label_kernels_local;

std::vector<std::uint64_t> interval_positions_containing(std::span<const double> left, std::span<const double> right,
                                                         types::IntervalClosed closed, std::uint64_t first_position,
                                                         double point) {
  if (left.size() != right.size()) QV_PANIC("interval bounds of one length");
  std::vector<std::uint64_t> out;
  if (std::isnan(point)) return out;
  const bool with_left = lk_closed_left(closed);
  const bool with_right = lk_closed_right(closed);
  for (std::uint64_t i = 0; i < left.size(); ++i) {
    const bool after_left = point > left[i] || (with_left && point == left[i]);
    const bool before_right = point < right[i] || (with_right && point == right[i]);
    if (after_left && before_right) out.push_back(first_position + i);
  }
  return out;
}

std::vector<std::vector<types::IndexLabel>> multiindex_level_label_lists(const index::MultiIndex& mi,
                                                                         std::uint64_t first_level,
                                                                         std::uint64_t end_level) {
  std::vector<std::vector<types::IndexLabel>> out;
  for (std::uint64_t level = first_level; level < end_level; ++level) {
    const index::Index flat = index::multiindex_level_index(mi, level);
    const std::span<const types::IndexLabel> labels = index::index_values_slice(flat);
    out.emplace_back(labels.begin(), labels.end());
  }
  return out;
}

index::Index index_with_name_text(const index::Index& index, const std::optional<std::string>& name) {
  if (!name) return index_with_name(index, std::nullopt);
  return index_with_name(index, index::label_name_from_string(*name));
}

std::vector<double> numbers_of_present_values(std::span<const types::Scalar> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is_missing()) continue;
    const std::optional<double> x = types::scalar_to_number(v);
    out.push_back(x ? *x : std::nan(""));
  }
  return out;
}

std::vector<types::Scalar> numbers_as_decimal_text(std::span<const types::Scalar> values) {
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is(types::ScalarTag::Int64)) {
      out.push_back(types::Scalar::utf8(fmt::format("{}", v.as_int64())));
      continue;
    }
    if (v.is(types::ScalarTag::Float64)) {
      const double t = std::trunc(v.as_f64());
      // A float beyond the int64 range has no exact integer text here: saturating would
      // invent a different number.
      if (std::isfinite(t) && t >= -kLkTwoPow63 && t < kLkTwoPow63) {
        out.push_back(types::Scalar::utf8(fmt::format("{}", static_cast<std::int64_t>(t))));
        continue;
      }
    }
    out.push_back(types::Scalar::null());
  }
  return out;
}

}  // namespace qv::frame
