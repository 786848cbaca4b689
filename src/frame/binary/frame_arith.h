// Arithmetic of a frame with one scalar, with one Series, and of two frames with the
// same labels.
//
// With a number and numeric columns no constant column is built: Int64 columns without
// missing rows keep exact integer arithmetic with an Int64 scalar, the others take the
// float route (per-column float kernels, column-parallel on large frames). Everything
// else goes value by value through the Series column arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;

// `scalar` repeated n times: NaN gives an all-missing Float64 column, a Bool, Int64 or
// Float64 a column of that dtype, any other value n copies with the dtype inferred.
Column scalar_to_column(const types::Scalar& scalar, std::uint64_t n);

// One column combined with one scalar (the scalar on the left when `reflected`).
Column column_with_scalar_arith(const Column& column, const types::Scalar& scalar, ArithOp op, bool reflected);

// Every column combined with the scalar (the scalar on the left when `reversed`); the
// frame's labels and metadata kept. Column errors are returned unchanged.
DataFrame frame_scalar_arith(const DataFrame& frame, const types::Scalar& scalar, ArithOp op, bool reversed);

// Every column combined with the float x as float64 arithmetic (x on the left when
// `reversed`), for frames of Null, Int64 and Float64 columns (others go value by
// value). With `look_for_bool`, Bool columns are cast to Float64 first.
DataFrame frame_float_scalar_arith(const DataFrame& frame, ArithOp op, double x, bool reversed, bool look_for_bool);

// For every eligible column, the column op `s` (s op column when reversed) through the
// integer column arithmetic; none for the others. `s` is an Int64 column of the row
// count. Column-parallel from 2 columns and 16,384 cells.
std::vector<std::optional<Column>> frame_int_scalar_columns(const DataFrame& frame, std::span<const std::uint8_t> eligible,
                                                            bool reversed, const Column& s, ArithOp op);

// The frame with a Series (the Series on the left when `reversed`): axis 1 matches the
// Series labels to the column labels, axis 0 to the row labels. Labels that need
// aligning must not repeat ("cannot reindex on an axis with duplicate labels").
DataFrame frame_series_arith(const DataFrame& frame, const Series& series, ArithOp op, std::int64_t axis,
                             bool reversed);

// Column i combined with scalars[i] (one per column, as a Series along the columns).
DataFrame frame_columnwise_scalar_arith(const DataFrame& frame, std::span<const types::Scalar> scalars, ArithOp op,
                                        bool reflected);

// Whether the two frames have the same column texts in the same order and equal row
// indexes, so that they combine position by position.
bool frames_share_labels(const DataFrame& left, const DataFrame& right);

// left op right for frames that share their labels (frames_share_labels), column by
// column; the left frame's labels and metadata are kept. Power refuses a Bool column on
// both sides ("operator 'pow' not implemented for bool dtypes").
DataFrame frame_arith_same_labels(const DataFrame& left, const DataFrame& right, ArithOp op);

// Whether some column has dtype Bool or BoolNullable.
bool frame_has_bool_column(const DataFrame& frame);
// Whether some column is Int64 without a missing row (the exact integer route).
bool frame_has_dense_int_column(const DataFrame& frame);

}  // namespace qv::frame
