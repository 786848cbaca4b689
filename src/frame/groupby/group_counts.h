// Services shared by the count, size, nunique, any/all, first/last and min/max entries:
// value columns by position (namesakes stay apart), the result frame of a dense coding,
// and the masking that min_count applies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/group_aggregate.h"

namespace qv::frame {

// One value column: its name and the column at its position in the grouped frame.
struct ValueColumnRef {
  std::string name;
  const Column* column = nullptr;
};
// The grouped frame's columns whose names differ bytewise from every key name, in frame
// order; every namesake is its own entry.
std::vector<ValueColumnRef> grouped_value_columns(const FrameGrouping& gb);
bool is_key_column_name(const FrameGrouping& gb, std::string_view name);

// Result of a fast kernel: one row per group of the coding, the columns in the order
// given (repeated names kept), over the coding's key index and row MultiIndex.
DataFrame dense_result_frame(const SelectedGrouping& grouping, NamedColumns columns);

// out[k] = values[order[k]].
template <class T>
std::vector<T> in_group_order(const std::vector<T>& values, const std::vector<std::uint64_t>& order) {
  std::vector<T> out;
  out.reserve(order.size());
  for (std::uint64_t id : order) out.push_back(values.at(id));
  return out;
}

// Views of value columns held as text without missing rows; none when one is not.
std::optional<std::vector<columnar::Utf8View>> text_value_views(const std::vector<ValueColumnRef>& values);

// Row `row` of a text view.
inline std::string_view utf8_text_at(const columnar::Utf8View& view, std::uint64_t row) {
  const std::uint64_t a = view.offsets[row];
  return std::string_view(view.bytes.data() + a, view.offsets[row + 1] - a);
}

// The coding of one key that is Int64 without missing rows (within the dense limits) or
// text held in one contiguous buffer without missing rows; none otherwise.
std::optional<SelectedGrouping> single_int_or_text_key_grouping(const FrameGrouping& gb);

// Each result cell through adjust(cell, short_of_size), where short_of_size says the
// group's count is below its size (both Int64); cells paired up to the shortest input.
template <class Adjust>
Column adjust_short_groups(const Column& result, const Column& counts, std::span<const types::Scalar> sizes,
                           Adjust adjust) {
  const std::span<const types::Scalar> rv = columnar::column_values(result);
  const std::span<const types::Scalar> cv = columnar::column_values(counts);
  const std::size_t n = std::min({rv.size(), cv.size(), sizes.size()});
  std::vector<types::Scalar> cells;
  cells.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool short_of_size = cv[i].is(types::ScalarTag::Int64) && sizes[i].is(types::ScalarTag::Int64) &&
                               cv[i].as_int64() < sizes[i].as_int64();
    cells.push_back(adjust(rv[i], short_of_size));
  }
  return columnar::column_from_scalars(std::move(cells));
}

// Rows whose mask entry is true become missing (mask and column paired up to the shorter
// one). Unchanged without a true entry. Bool, Int64 and Float64 become Float64 with NaN
// there; Utf8 stays unchanged unless `text_flag`; every other dtype keeps its dtype.
Column mask_group_column(const Column& column, const std::vector<bool>& mask, bool text_flag);

}  // namespace qv::frame
