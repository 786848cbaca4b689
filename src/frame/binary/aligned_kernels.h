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

// `buffer`: zeroed room for the result's values, one per result row, that the caller
// has already touched (so that column workers do not all fault fresh pages at once);
// empty: the kernel allocates. A buffer of another length is a panic.
Column aligned_numeric_arith(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                             const Column& right, std::span<const std::int64_t> right_positions,
                             std::vector<double> buffer = {});
// Every operator but pow (a panic: the fill drivers have no pow).
Column aligned_numeric_arith_fill(ArithOp op, const Column& left, std::span<const std::int64_t> left_positions,
                                  const Column& right, std::span<const std::int64_t> right_positions, double fill,
                                  std::vector<double> buffer = {});

// The same kernels for two columns of one length paired row by row; a length
// difference is a panic.
Column paired_numeric_arith(ArithOp op, const Column& left, const Column& right, std::vector<double> buffer = {});
Column paired_numeric_arith_fill(ArithOp op, const Column& left, const Column& right, double fill,
                                 std::vector<double> buffer = {});

// Buffers for the kernels above: zeroed vectors of `rows` values for the columns flagged
// in `wanted`, empty ones for the others. Column workers that fault fresh pages at the
// same time slow each other down far more than the arithmetic gains, so a driver about
// to fan its columns out touches their result buffers first, on its own thread.
std::vector<std::vector<double>> touched_result_buffers(std::span<const std::uint8_t> wanted, std::uint64_t rows);

// One pair of values under the rules above: Float64 of the result, or a missing value
// of kind NaN.
types::Scalar scalar_pair_op(const types::Scalar& left, const types::Scalar& right, ArithOp op);
types::Scalar scalar_pair_op_fill(const types::Scalar& left, const types::Scalar& right, ArithOp op, double fill);

}  // namespace qv::frame
