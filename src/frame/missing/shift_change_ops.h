// Differences, column-axis shifts and fractional changes of Series and frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// The position `periods` before `i` among `n` (after it for a negative `periods`), when
// it exists; exact for every periods value, INT64_MIN included.
std::optional<std::uint64_t> lagged_position(std::uint64_t i, std::uint64_t n, std::int64_t periods);

// series_diff of every numeric, bool, duration and instant column down its rows; other
// columns are copied unchanged. Column-parallel from 2 columns and 16,384 cells.
DataFrame frame_diff(const DataFrame& frame, std::int64_t periods);
// Each column minus the column `periods` positions to its left (right when negative);
// columns without a partner are missing. Durations and instants of one kind give
// durations (NaT on overflow); anything else goes through numbers into Float64, and a
// cell that is not a number throws NonNumericValue.
DataFrame frame_diff_rows(const DataFrame& frame, std::int64_t periods);

// Every label keeps its place and takes the column `periods` positions to its left
// (right when negative); labels without a source take the filler column.
DataFrame frame_shift_columns_with(const DataFrame& frame, std::int64_t periods, const Column& filler);
// The filler is all missing, of the dtype a shifted edge column takes.
DataFrame frame_shift_columns(const DataFrame& frame, std::int64_t periods);
// The filler holds `fill` in every row, its dtype inferred from the value.
DataFrame frame_shift_columns_fill(const DataFrame& frame, std::int64_t periods, const types::Scalar& fill);

// value[i] / value[i - periods] - 1 after filling missing values by `fill_method`
// ("pad"/"ffill" forward, "bfill"/"backfill" backward, at most `limit` in a run; none:
// no fill). Float64, or "Float64" for masked numbers. Refuses "boolean", text and
// datetime values, and other fill-method texts.
Series series_pct_change(const Series& series, std::int64_t periods, std::optional<std::string_view> fill_method,
                         std::optional<std::uint64_t> limit);
// series_pct_change down every column; column-parallel from 2 columns and 16,384 cells.
DataFrame frame_pct_change_rows(const DataFrame& frame, std::int64_t periods,
                                std::optional<std::string_view> fill_method, std::optional<std::uint64_t> limit);
// Across the columns of each row, after a forward fill along the row; Float64 columns.
DataFrame frame_pct_change_columns(const DataFrame& frame, std::int64_t periods);

}  // namespace qv::frame
