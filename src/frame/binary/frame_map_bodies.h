// The per-column bodies of the frame maps: one column of a frame combined with a float,
// cast, filled, differenced or rounded. Each reads the column at a position and returns
// a new column; none changes the frame.
#pragma once

#include <cstdint>
#include <optional>

#include "columnar/arith/arith_elements.h"
#include "frame/binary/scalar_kernels.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;

// The kernel operation of `op` with the column on the left (reflected: on the right).
ScalarKernelOp scalar_kernel_op(ArithOp op, bool reflected);

// What a missing element of a column becomes under `op` with x: NaN, or for pow NaN
// raised to x the way the pow kernel raises (1.0 for x = 0).
double scalar_op_missing_result(ArithOp op, double x);

// Column `position` op x. Int64 and Float64 columns without missing rows go through the
// kernels (split over workers when `element_parallel`); with missing rows, a missing
// element takes `missing_result`; other columns go value by value (Bool, Int64 and
// Float64 values as numbers, missing values as missing, any other value refused with
// NonNumericValue). A NaN result is a missing row of the Float64 result. A position past
// the last column panics "column in bounds".
Column column_scalar_op(const DataFrame& frame, std::uint64_t position, ArithOp op, double x, double missing_result,
                        bool element_parallel);

// x op column for sub, div, mod, pow and floordiv; a missing row takes `missing_result`
// (the caller's x op NaN). Same value rules as column_scalar_op.
Column reflected_scalar_kernel(const Column& column, ArithOp op, double x, double missing_result);

// add, sub, mul and div of a plain (typed, uncategorised, no narrow width) Int64 or
// Float64 column with x; none where the fast kernels do not take the column.
std::optional<Column> frame_scalar_numeric_kernel(const Column& column, ArithOp op, bool reflected, double x);

// A Bool column without categories cast to Float64; any other column copied.
Column bools_to_float_column_at(const DataFrame& frame, std::uint64_t position);
// A Bool column cast to Float64 through the Series cast; any other column copied.
Column bool_column_to_float64(const DataFrame& frame, std::uint64_t position);
// The column's missing values replaced by `value` (categorical columns accept only one
// of their categories).
Column fillna_column_at(const DataFrame& frame, std::uint64_t position, const types::Scalar& value);
// series_diff of a diffable column (Int64, Int64Nullable, Float64, Float64Nullable,
// Bool, BoolNullable, Timedelta64, zoned Datetime64); others copied.
Column diff_column_at(const DataFrame& frame, std::uint64_t position, std::int64_t periods);
// series_round of an Int64, Int64Nullable, Float64 or Float64Nullable column; others
// copied.
Column round_column_at(const DataFrame& frame, std::uint64_t position, std::int32_t decimals);

// The difference of each value and the one `periods` rows earlier (later when
// negative); missing where that row does not exist or either value is missing. Int64
// gives Float64; Int64Nullable, Float64 and Float64Nullable keep their dtype (nullable
// integers wrap); Bool gives the values' inequality with missing rows as NaN (object
// values), BoolNullable keeps its dtype; Timedelta64 and Datetime64 give Timedelta64
// (NaT on overflow). Other dtypes: CompatibilityRejected "diff: unsupported dtype {}".
Series series_diff(const Series& series, std::int64_t periods);
// Values rounded half to even at `decimals` places; non-numeric Series are copied.
Series series_round(const Series& series, std::int32_t decimals);

}  // namespace qv::frame
