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

// Every column cut to the rows start, start + step, ... (count of them): a contiguous run
// shares buffers, float64 and int64 strides are copied, other columns gathered. The
// caller has checked that the run lies inside the rows.
std::vector<Column> frame_columns_of_run(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                         std::uint64_t count);

// Rows whose mask byte is set (one byte per row). True rows forming one arithmetic
// progression are taken as a stride. "boolean index has wrong length: {} instead of {}".
DataFrame frame_rows_by_mask(const DataFrame& frame, std::span<const std::uint8_t> mask,
                             std::optional<RowRunHint> hint = std::nullopt);

}  // namespace qv::frame
