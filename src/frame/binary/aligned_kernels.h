// Arithmetic of two columns whose rows are paired by an alignment: row i of the
// result combines left row left_positions[i] with right row right_positions[i]
// (-1: that side has no row). The result is always a Float64 column of one row per
// pair.
//
// Without a fill value a missing operand (no row, an invalid row, a value that is no
// number) reads as NaN and a result row is missing exactly when its value is NaN, so
// pow keeps 1 ** missing and missing ** 0 as 1. With a fill value an operand is
// missing when it has no row, is invalid, NaN or NaT; one missing side takes the fill
// value, two missing sides give a missing row, and a present value that is no number
// makes the row missing.
//
// Float64 and Int64 columns in typed storage are read in place; any other column is
// read through its Scalars. Positions are checked once per call: a position outside
// its column or position lists of different lengths are a panic, never a read out of
// bounds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;
using columnar::Column;

Column aligned_numeric_arith(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                             const Column& right, std::span<const std::int64_t> right_positions);
// Every operator but pow (a panic: the fill drivers have no pow).
Column aligned_numeric_arith_fill(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                                  const Column& right, std::span<const std::int64_t> right_positions, double fill);

// The same kernels for two columns of one length paired row by row; a length
// difference is a panic.
Column paired_numeric_arith(ArithOp op, const Column& left, const Column& right);
Column paired_numeric_arith_fill(ArithOp op, const Column& left, const Column& right, double fill);

// Two complete Float64 columns of one length under add, sub, mul or div: the caller may
// hand in the result buffer (zeroed, of the columns' length), so that column workers
// never fault fresh pages at once. paired_numeric_arith_into gives paired_numeric_arith's
// column; it panics when paired_arith_writes_into is false.
bool paired_arith_writes_into(ArithOp op, const Column& left, const Column& right);
Column paired_numeric_arith_into(ArithOp op, const Column& left, const Column& right, std::vector<double> out);

// One pair of values under the rules above: Float64 of the result, or a missing value
// of kind NaN.
types::Scalar scalar_pair_op(const types::Scalar& left, const types::Scalar& right, ArithOp op);
types::Scalar scalar_pair_op_fill(const types::Scalar& left, const types::Scalar& right, ArithOp op, double fill);

}  // namespace qv::frame
