// Arithmetic between two columns of one length, row by row.
//
// The operation and the two dtypes fix the result dtype; the values then take the
// fastest road the storage allows (nanosecond arrays, dense float64 / int64 arrays,
// masked arrays, and last the materialised Scalars). Every road gives the same values.
// Operands are never changed; errors are ColumnError or TypesError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::columnar {

// LengthMismatch on unequal row counts; the TypesError of common_dtype when the
// dtypes do not combine; NegativeIntegerPower for a negative integer exponent;
// NonNumericValue for a present value that is no number under a float result.
Column column_binary_arith(const Column& left, const Column& right, ArithOp op);
Column column_binary_mod(const Column& left, const Column& right);
Column column_binary_pow(const Column& left, const Column& right);

// ---- array helpers ----

struct I64WithMask {
  std::vector<std::int64_t> values;
  ValidityMask validity;
};
struct F64WithMask {
  std::vector<double> values;
  ValidityMask validity;
};

// Integer add, sub, mul, mod and floordiv under the combined mask (invalid rows hold
// 0). Declines (none) div and pow, and mod / floordiv when a row valid in `rmask`
// has a zero divisor.
std::optional<I64WithMask> int_binary_arith(std::span<const std::int64_t> l, std::span<const std::int64_t> r,
                                            const ValidityMask& lmask, const ValidityMask& rmask, ArithOp op);
// The float element function on rows valid in both masks, 0.0 elsewhere. For pow, a
// missing side reads as NaN and a row whose power is still a number becomes valid
// (1 ** missing and missing ** 0 are 1).
F64WithMask float_binary_arith_masked(std::span<const double> l, std::span<const double> r,
                                      const ValidityMask& lmask, const ValidityMask& rmask, ArithOp op);
// Wrapping powers; the caller refused negative exponents.
std::vector<std::int64_t> int_pow_dense(std::span<const std::int64_t> l, std::span<const std::int64_t> r);
// Integer mod or floordiv as float64: a zero divisor gives NaN (mod) or +-inf / NaN
// by the sign of the dividend (floordiv).
std::vector<double> int_divmod_to_float(std::span<const std::int64_t> l, std::span<const std::int64_t> r,
                                        ArithOp op);
bool contains_zero(std::span<const std::int64_t> values);

// One pair of values under the result dtype: missing pairs give a missing value, Int64
// results wrap, other results compute in float64.
types::Scalar scalar_pair_arith(const types::Scalar& a, const types::Scalar& b, ArithOp op,
                                const types::DType& result);
// scalar_pair_arith over the pairs in row order; the first error is thrown.
std::vector<types::Scalar> scalar_pairs_collect(std::span<const types::Scalar> left,
                                                std::span<const types::Scalar> right, ArithOp op,
                                                const types::DType& result);

}  // namespace qv::columnar
