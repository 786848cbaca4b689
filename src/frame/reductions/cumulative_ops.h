// Running sums, products, maxima and minima: of one Series, of a frame down each of its
// columns (the row axis) and of a frame across the columns of each row (the column axis).
#pragma once

#include <optional>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

enum class CumOp : std::uint8_t { Sum = 0, Prod = 1, Max = 2, Min = 3 };

// The running value at row i covers rows 0..i. With skipna a missing row stays missing
// and the running value goes on after it; without, the first missing value fills its row
// and every later one. Masked sources keep a masked result ("Int64", "Float64", and
// "boolean" for the extremes of a "boolean" source). A value the operation cannot take
// (a text in a product, a datetime in a sum, a period, ...) throws the conversion's
// NonNumericValue error. Int64 sums and products wrap; Timedelta64 sums turn NaT on
// overflow.
Series series_cumsum(const Series& source, bool skipna);
Series series_cumprod(const Series& source, bool skipna);
Series series_cummax(const Series& source, bool skipna);
Series series_cummin(const Series& source, bool skipna);
Series series_cumulative(const Series& source, CumOp op, bool skipna);

// The kernels with missing values skipped, without the masked-dtype restoring.
Series series_cumsum_skipna(const Series& source);
Series series_cumprod_skipna(const Series& source);
Series series_cummax_skipna(const Series& source);
Series series_cummin_skipna(const Series& source);

// The answer for a Series without rows where its dtype fixes one; none lets the kernel
// run its normal paths.
std::optional<Series> cumulative_empty_result(const Series& source, CumOp op);
// A masked source's dtype put back on the result: "boolean" gives "Int64" with
// `widen_bool`, else "boolean"; "Int64" and "Float64" keep theirs.
Series restore_masked_dtype(const Series& source, Series result, bool widen_bool);

// Down each column (axis 0): each column through the Series operation, column-parallel
// from 2 columns and 16,384 cells.
DataFrame frame_cumsum_rows(const DataFrame& frame, bool skipna);
DataFrame frame_cumprod_rows(const DataFrame& frame, bool skipna);
DataFrame frame_cummax_rows(const DataFrame& frame, bool skipna);
DataFrame frame_cummin_rows(const DataFrame& frame, bool skipna);

// Across the columns of each row, left to right (axis 1). All-Timedelta64 frames stay
// durations; all dense Int64 frames stay Int64; anything else becomes Float64 through
// numbers, and a cell that is not a number throws NonNumericValue.
DataFrame frame_cumsum_columns(const DataFrame& frame, bool skipna);
DataFrame frame_cumprod_columns(const DataFrame& frame, bool skipna);
DataFrame frame_cummax_columns(const DataFrame& frame, bool skipna);
DataFrame frame_cummin_columns(const DataFrame& frame, bool skipna);
DataFrame frame_cumulative_columns(const DataFrame& frame, CumOp op, bool skipna);

}  // namespace qv::frame
