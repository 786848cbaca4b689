#include "frame/select/row_slicing.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "frame/select/label_bounds.h"
#include "frame/select/row_slices.h"
#include "frame/select/take_rows.h"
#include "index/freq_alias.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace row_slicing_local {

std::vector<std::uint64_t> run_positions(std::uint64_t start, std::int64_t step, std::uint64_t count) {
  std::vector<std::uint64_t> out(count);
  const auto s = static_cast<std::uint64_t>(step);
  for (std::uint64_t i = 0; i < count; ++i) out[i] = start + s * i;  // wraps downward for a negative step
  return out;
}

// Every column cut to no rows, dtypes and repeated names kept.
DataFrame empty_frame_like(const DataFrame& frame) {
  const NameList& names = column_label_texts(frame.columns);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    pairs.emplace_back(names[j], columnar::column_slice_range(*column, 0, 0));
  }
  DataFrame out = frame_from_handles_with_labels(index::index_new({}), std::nullopt,
                                                 column_store_from_pairs(std::move(pairs)), frame.columns,
                                                 copy_multiindex(frame.column_multiindex));
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return out;
}

}  // namespace row_slicing_local
}  // namespace

std::optional<std::string> freq_step_nanos(const std::optional<std::string>& freq, std::int64_t step) {
  if (!freq || step == 0) return std::nullopt;
  const std::optional<index::TickAlias> tick = index::parse_tick_alias(*freq);
  if (!tick) return std::nullopt;
  std::int64_t product = 0;
  if (__builtin_mul_overflow(tick->multiplier, step, &product)) return std::nullopt;
  return index::format_freq_multiplier(product, index::tick_unit_code(tick->unit));
}

std::optional<DataFrame> frame_slice_range_index(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                                 std::uint64_t count) {
  if (count == 0 || frame.row_multiindex) return std::nullopt;
  const std::optional<index::RangeSpan> span = frame.index.range_span();
  if (!span) return std::nullopt;
  QV_CHECK(run_in_bounds(start, step, count, frame_row_count(frame)), "slice run in bounds");
  // First label span.start + span.step * start, step span.step * step: refuse overflow.
  std::int64_t offset = 0, first = 0, new_step = 0;
  if (start > static_cast<std::uint64_t>(INT64_MAX) || count > static_cast<std::uint64_t>(INT64_MAX) ||
      __builtin_mul_overflow(span->step, static_cast<std::int64_t>(start), &offset) ||
      __builtin_add_overflow(span->start, offset, &first) || __builtin_mul_overflow(span->step, step, &new_step)) {
    return std::nullopt;
  }
  std::optional<index::Index> labels =
      index::range_index_storage_index(first, new_step, static_cast<std::int64_t>(count));
  const __int128 stop = static_cast<__int128>(first) + static_cast<__int128>(new_step) * static_cast<__int128>(count);
  if (!labels || stop > INT64_MAX || stop < INT64_MIN) return std::nullopt;
  labels->set_range_span(index::RangeSpan{first, static_cast<std::int64_t>(stop), new_step});
  index::Index taken = index_keep_sortedness_run(std::move(*labels), frame.index, step, count);
  return assemble_taken_rows(frame, std::move(taken), std::nullopt, frame_columns_of_run(frame, start, step, count));
}

DataFrame frame_slice_rows(const DataFrame& frame, std::uint64_t start, std::int64_t step, std::uint64_t count) {
  const std::uint64_t rows = frame_row_count(frame);
  if (!run_in_bounds(start, step, count, rows)) {
    throw FrameError::compatibility_rejected(
        fmt::format("iloc slice of {} rows from {} by {} out of bounds for length {}", count, start, step, rows));
  }
  DataFrame out = [&] {
    if (auto ranged = frame_slice_range_index(frame, start, step, count)) return std::move(*ranged);
    if (count > 0) {
      if (auto fast = frame_slice_rows_fast(frame, start, step, count, true)) return std::move(*fast);
    }
    const std::vector<std::uint64_t> positions = row_slicing_local::run_positions(start, step, count);
    return frame_take_rows(frame, positions);
  }();
  out.index = index::index_with_freq(std::move(out.index), freq_step_nanos(index::index_freq(frame.index), step));
  return out;
}

DataFrame frame_rows_between_labels(const DataFrame& frame, const std::optional<types::IndexLabel>& start,
                                    const std::optional<types::IndexLabel>& stop) {
  const auto labels = index::index_values_slice(frame.index);
  if (labels.empty()) return row_slicing_local::empty_frame_like(frame);
  const LocSliceBounds bounds = loc_slice_bounds(labels, start, stop);
  if (!bounds.non_empty) return frame_take_rows(frame, {});
  QV_CHECK(bounds.start <= bounds.end && bounds.end < labels.size(), "label slice bounds in rows");
  return frame_row_range(frame, static_cast<std::int64_t>(bounds.start), static_cast<std::int64_t>(bounds.end + 1));
}

}  // namespace qv::frame
