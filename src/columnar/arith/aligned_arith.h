// Arithmetic of two values columns whose row labels are already matched: equal
// indexes, consecutive integer ranges, or explicit position vectors.
//
// One row rule for all: a row is valid and holds op(a, b) when both operand rows exist,
// are valid and op(a, b) is not NaN; otherwise it is missing, except that pow replaces
// a missing operand by NaN and keeps a result that is still a number (1 ** missing and
// missing ** 0 are 1). The result is always a Float64 column, Int64 inputs included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"

namespace qv::columnar {

// Two Float64 columns of one row count n.
Column aligned_f64_arith(const Column& left, const Column& right, ArithOp op);

// Left labels lf..ll, right labels rf..rl, union uf..ul (strictly consecutive, no gap);
// row k of the result belongs to label uf + k. DTypeMismatch unless both columns are
// Float64 (Int64 for the i64 form, which also needs typed integer values);
// LengthMismatch for a range that is malformed or does not match its column's rows.
Column unit_range_f64_arith(const Column& left, const Column& right, std::int64_t lf, std::int64_t ll,
                            std::int64_t rf, std::int64_t rl, std::int64_t uf, std::int64_t ul, ArithOp op);
Column unit_range_i64_arith(const Column& left, const Column& right, std::int64_t lf, std::int64_t ll,
                            std::int64_t rf, std::int64_t rl, std::int64_t uf, std::int64_t ul, ArithOp op);

// Result row i combines left row left_positions[i] with right row right_positions[i];
// an absent entry (or a right entry past the vector's end) is an absent operand. A
// present position at or past its column's row count is a panic.
Column positioned_f64_arith(const Column& left, const Column& right,
                            std::span<const std::optional<std::uint64_t>> left_positions,
                            std::span<const std::optional<std::uint64_t>> right_positions, ArithOp op);
// The same over the index alignment's vectors, -1 marking an absent row.
Column positioned_f64_arith(const Column& left, const Column& right, std::span<const std::int64_t> left_positions,
                            std::span<const std::int64_t> right_positions, ArithOp op);

// out[i] = a[i] op b[i] for add, sub, mul and div (three slices of one length), answering
// whether the operation itself made a NaN (a NaN result of two non-NaN operands); none,
// with nothing written, for the other operators.
std::optional<bool> f64_arith_made_nan_into(ArithOp op, std::span<const double> a, std::span<const double> b,
                                            std::span<double> out);

// The operand row of a union label in a range first..last, and whether it is valid:
// only inside the range, inside the mask's length, and valid there.
struct RangeRow {
  std::uint64_t row = 0;
  bool valid = false;
};
RangeRow unit_range_row_lookup(const ValidityMask& mask, std::int64_t first, std::int64_t last, std::int64_t label);

// One operand of a unit-range pow fill: its values, mask and label range.
template <class T>
struct RangeOperand {
  std::span<const T> values;
  const ValidityMask* mask;
  std::int64_t first;
  std::int64_t last;
};
// Second pass of pow over the union: every row whose bit in `words` is clear takes
// pow(left or NaN, right or NaN) and becomes valid when that is not NaN.
void unit_range_pow_fill_f64(const RangeOperand<double>& left, const RangeOperand<double>& right, std::int64_t uf,
                             std::span<double> out, std::span<std::uint64_t> words);
void unit_range_pow_fill_i64(const RangeOperand<std::int64_t>& left, const RangeOperand<std::int64_t>& right,
                             std::int64_t uf, std::span<double> out, std::span<std::uint64_t> words);

}  // namespace qv::columnar
