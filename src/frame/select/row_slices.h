// Rows chosen by shape rather than by a position list: contiguous ranges, strides and
// boolean masks. Results are laid out as frame_take_rows lays them out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/select/take_rows.h"

namespace qv::frame {

// Rows [start, stop) with the bounds of a Python slice of step 1 (absent = open end,
// negative = from the end, clipped to the rows). Slices share the source's buffers.
DataFrame frame_row_range(const DataFrame& frame, std::optional<std::int64_t> start,
                          std::optional<std::int64_t> stop);

// Rows start, start + step, ... (count of them) without a general gather where the
// index and columns allow it; with `allow_gather` the columns that cannot be strided are
// gathered. None whenever the fast path does not apply; never an error.
std::optional<DataFrame> frame_slice_rows_fast(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                               std::uint64_t count, bool allow_gather);

// Every column cut to rows [start, start + count), sharing the buffers (no copy, so no
// worker threads either).
std::vector<Column> frame_columns_sliced(const DataFrame& frame, std::uint64_t start, std::uint64_t count);

// Every column cut to the rows start, start + step, ... (count of them): a contiguous run
// shares buffers, float64 and int64 strides are copied, other columns gathered. The
// caller has checked that the run lies inside the rows.
std::vector<Column> frame_columns_of_run(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                         std::uint64_t count);

// |v| without overflow.
inline std::uint64_t step_magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}
// Whether start + step * i (i < count) stays inside `rows` without wrapping; a zero
// step never does.
bool run_in_bounds(std::uint64_t start, std::int64_t step, std::uint64_t count, std::uint64_t rows);
// A bound of a Python slice of step 1 over n rows: absent gives `absent`, negative counts
// from the end, the result is clipped to [0, n].
std::uint64_t slice_bound(std::optional<std::int64_t> v, std::uint64_t n, std::uint64_t absent);
// A run of one column without a position list: a contiguous run shares the buffers,
// float64 and int64 strides are copied; none for other storage. The run must lie inside
// the column.
std::optional<Column> column_run(const Column& column, std::uint64_t start, std::int64_t step, std::uint64_t count);

// Rows whose mask byte is set (one byte per row). True rows forming one arithmetic
// progression are taken as a stride. "boolean index has wrong length: {} instead of {}".
DataFrame frame_rows_by_mask(const DataFrame& frame, std::span<const std::uint8_t> mask,
                             std::optional<RowRunHint> hint = std::nullopt);

}  // namespace qv::frame
