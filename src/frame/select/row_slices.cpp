#include "frame/select/row_slices.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/gather_rows.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/index_slice.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace row_slices_local {

// Strides and slices of whole columns, fanned out as row takes are.
constexpr columnar::ColumnFanOut kStrideFanOut{columnar::fan_out_text::kTakeRows,
                                               columnar::fan_out_text::kEveryColumnGathered,
                                               columnar::OnWorkerFailure::Panic, 16384};

// Below this many rows a gather costs no more than a stride.
constexpr std::uint64_t kRunMinRows = 1024;

template <class T>
std::vector<T> strided_copy(std::span<const T> values, std::uint64_t start, std::int64_t step, std::uint64_t count) {
  std::vector<T> out(count);
  const auto s = static_cast<std::uint64_t>(step);
  for (std::uint64_t i = 0, p = start; i < count; ++i, p += s) out[i] = values[p];
  return out;
}

// Small columns: a gather costs no more than a stride.
std::optional<Column> column_take_runs(const Column& column, std::uint64_t start, std::int64_t step,
                                       std::uint64_t count) {
  if (step == 0 || columnar::column_len(column) < kRunMinRows) return std::nullopt;
  return column_run(column, start, step, count);
}

// start + step * i for i < count; the caller has checked the run stays in the rows.
std::vector<std::uint64_t> run_positions(std::uint64_t start, std::int64_t step, std::uint64_t count) {
  std::vector<std::uint64_t> out(count);
  const auto s = static_cast<std::uint64_t>(step);
  for (std::uint64_t i = 0; i < count; ++i) out[i] = start + s * i;  // wraps downward for a negative step
  return out;
}

// The labels of the run as an index, or none when no form fits.
std::optional<index::Index> run_index(const index::Index& source, std::uint64_t start, std::int64_t step,
                                      std::uint64_t count) {
  const std::uint64_t rows = index::index_len(source);
  std::optional<std::int64_t> unit_start;
  if (auto span = source.range_span(); span && span->step == 1) unit_start = span->start;
  if (auto* unit = source.labels().source_as<index::UnitRangeSource>()) unit_start = unit->start;
  if (unit_start) {
    std::int64_t first = 0;
    if (start > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(*unit_start, static_cast<std::int64_t>(start), &first) ||
        count > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    auto storage = index::affine_int64_storage(first, step, static_cast<std::int64_t>(count));
    if (!storage) return std::nullopt;
    return index::index_from_storage(std::move(*storage));
  }
  index::SharedI64 typed;
  if (auto built = index::index_int64_values_if_built(source)) {
    typed = *built;
  } else if (count >= rows / 4 + (rows % 4 != 0) && may_hold_only_int64(source)) {
    typed = index::index_int64_values(source);
  }
  if (typed) {
    if (step < 0) {
      const std::vector<std::uint64_t> positions = run_positions(start, step, count);
      return index::index_from_int64_vec(columnar::gather_i64_values(columnar::span_of(typed), positions));
    }
    auto storage = index::strided_view_storage(typed, start, static_cast<std::uint64_t>(step), count);
    if (!storage) return std::nullopt;
    return index::index_from_storage(std::move(*storage));
  }
  try {
    index::LabelVec labels;
    labels.reserve(count);
    const auto s = static_cast<std::uint64_t>(step);
    for (std::uint64_t i = 0; i < count; ++i) labels.push_back(source.labels().label_at(start + s * i));
    index::Index out = index::index_inherit_dtype_hint(source, index::index_new(std::move(labels)));
    if (source.tz()) out = index::index_with_tz(std::move(out), *source.tz());
    return out;
  } catch (const qv::Error&) {
    return std::nullopt;
  }
}

}  // namespace row_slices_local
}  // namespace

using namespace row_slices_local;

bool run_in_bounds(std::uint64_t start, std::int64_t step, std::uint64_t count, std::uint64_t rows) {
  if (step == 0) return false;
  if (count == 0) return true;
  if (start >= rows) return false;
  std::uint64_t reach = 0;  // |step| * (count - 1)
  if (__builtin_mul_overflow(step_magnitude(step), count - 1, &reach)) return false;
  if (step > 0) {
    std::uint64_t last = 0;
    return !__builtin_add_overflow(start, reach, &last) && last < rows;
  }
  return reach <= start;
}

std::uint64_t slice_bound(std::optional<std::int64_t> v, std::uint64_t n, std::uint64_t absent) {
  if (!v) return absent;
  if (*v >= 0) return std::min(static_cast<std::uint64_t>(*v), n);
  const std::uint64_t back = step_magnitude(*v);
  return back >= n ? 0 : n - back;
}

std::optional<Column> column_run(const Column& column, std::uint64_t start, std::int64_t step, std::uint64_t count) {
  if (step == 1) return columnar::column_slice_range(column, start, count);
  if (auto values = columnar::column_f64_slice(column)) {
    return columnar::column_finish_like(
        columnar::column_from_f64_vec(row_slices_local::strided_copy(*values, start, step, count)), column);
  }
  if (auto values = columnar::column_i64_slice(column)) {
    return columnar::column_finish_like(
        columnar::column_from_i64_vec(row_slices_local::strided_copy(*values, start, step, count)), column);
  }
  return std::nullopt;
}

DataFrame frame_row_range(const DataFrame& frame, std::optional<std::int64_t> start,
                          std::optional<std::int64_t> stop) {
  const std::uint64_t n = frame_row_count(frame);
  const std::uint64_t s = slice_bound(start, n, 0);
  const std::uint64_t e = slice_bound(stop, n, n);
  if (s >= n || e <= s) {
    DataFrame empty = frame_take_rows(frame, {});
    empty.index = index::index_with_freq(std::move(empty.index), frame.index.freq());
    return empty;
  }
  if (frame.row_multiindex) {
    std::vector<std::uint64_t> positions(e - s);
    for (std::uint64_t i = 0; i < positions.size(); ++i) positions[i] = s + i;
    return frame_take_rows_bounded(frame, positions);
  }
  return assemble_taken_rows(frame, index::index_position_slice(frame.index, s, e - s), std::nullopt,
                             frame_columns_sliced(frame, s, e - s));
}

std::vector<Column> frame_columns_sliced(const DataFrame& frame, std::uint64_t start, std::uint64_t count) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<Column> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    columns.push_back(columnar::column_slice_range(*column, start, count));
  }
  return columns;
}

std::optional<DataFrame> frame_slice_rows_fast(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                               std::uint64_t count, bool allow_gather) {
  const std::uint64_t rows = frame_row_count(frame);
  if (count == 0 || frame.row_multiindex || !run_in_bounds(start, step, count, rows)) return std::nullopt;

  std::optional<index::Index> taken = run_index(frame.index, start, step, count);
  if (!taken) return std::nullopt;
  index::Index labels = index_keep_sortedness_run(std::move(*taken), frame.index, step, count);

  // Positions only for the caller that allows a gather; built once for every column.
  std::vector<std::uint64_t> positions;
  if (allow_gather) positions = run_positions(start, step, count);
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<std::optional<Column>> strided = columnar::par_map_columns(
      width, count,
      [&](std::uint64_t j) -> std::optional<Column> {
        const Column* column = frame_column_at(frame, j);
        QV_CHECK(column != nullptr, "column position in bounds");
        if (auto run = row_slices_local::column_take_runs(*column, start, step, count)) return run;
        if (!allow_gather) return std::nullopt;
        return columnar::column_take(*column, positions);
      },
      kStrideFanOut);
  std::vector<Column> columns;
  columns.reserve(width);
  for (auto& column : strided) {
    if (!column) return std::nullopt;
    columns.push_back(std::move(*column));
  }
  return assemble_taken_rows(frame, std::move(labels), std::nullopt, std::move(columns));
}

std::vector<Column> frame_columns_of_run(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                         std::uint64_t count) {
  const std::uint64_t width = column_labels_len(frame.columns);
  // Positions only when some column cannot be cut or strided; built once for all.
  std::vector<std::uint64_t> positions;
  bool need_positions = false;
  for (std::uint64_t j = 0; j < width && !need_positions; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column position in bounds");
    need_positions = step != 1 && !(columnar::column_len(*column) >= kRunMinRows &&
                                    (columnar::column_f64_slice(*column) || columnar::column_i64_slice(*column)));
  }
  if (need_positions) positions = run_positions(start, step, count);
  return columnar::par_map_columns(
      width, count,
      [&](std::uint64_t j) -> Column {
        const Column* column = frame_column_at(frame, j);
        QV_CHECK(column != nullptr, "column position in bounds");
        if (step == 1) return columnar::column_slice_range(*column, start, count);
        if (auto run = row_slices_local::column_take_runs(*column, start, step, count)) return std::move(*run);
        QV_CHECK(positions.size() == count, "run positions built");
        return columnar::column_take(*column, positions);
      },
      kStrideFanOut);
}

DataFrame frame_rows_by_mask(const DataFrame& frame, std::span<const std::uint8_t> mask,
                             std::optional<RowRunHint> hint) {
  const std::uint64_t rows = frame_row_count(frame);
  if (mask.size() != rows) {
    throw FrameError::compatibility_rejected(
        fmt::format("boolean index has wrong length: {} instead of {}", mask.size(), rows));
  }
  if (hint && hint->step >= 0) {
    if (auto fast = frame_slice_rows_fast(frame, hint->start, hint->step, hint->count, false)) return std::move(*fast);
  }
  // One pass while the true rows keep one step; stops at the first row that breaks it.
  std::uint64_t first = 0, step = 1, count = 0, last = 0, i = 0;
  bool broken = false;
  for (; i < rows; ++i) {
    if (mask[i] == 0) continue;
    if (count == 0) {
      first = i;
    } else if (count == 1) {
      step = i - first;
    } else if (i - last != step) {
      broken = true;
      break;
    }
    last = i;
    ++count;
  }
  if (count == 0) return frame_gather_rows(frame, {});
  if (!broken) {
    const auto signed_step = static_cast<std::int64_t>(step);  // below the row count
    if (auto fast = frame_slice_rows_fast(frame, first, signed_step, count, false)) return std::move(*fast);
    return frame_gather_rows(frame, run_positions(first, signed_step, count));
  }
  // Any nonzero byte is a true row: counting and advancing by the same test keeps the
  // cursor inside the list; the slack slot takes the last unconditional write.
  std::uint64_t total = count;
  for (std::uint64_t r = i; r < rows; ++r) total += mask[r] != 0;
  std::vector<std::uint64_t> positions(total + 1);
  for (std::uint64_t k = 0; k < count; ++k) positions[k] = first + step * k;
  std::uint64_t cursor = count;
  for (std::uint64_t r = i; r < rows; ++r) {
    positions[cursor] = r;
    cursor += mask[r] != 0;
  }
  positions.resize(total);
  return frame_gather_rows(frame, positions);
}

}  // namespace qv::frame
