// Absolute value, negation and rounding of one column.
//
// Each tries typed paths in a fixed order (all-valid values, the NaN-coded float buffer,
// values with a separate mask) and falls back to the materialised Scalars for every
// other dtype. The input's mask is carried over: typed results share it and the values
// of missing rows stay hidden behind it. Integers wrap under abs and negation and
// saturate under rounding; nothing overflows into an error.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::columnar {

// Throws TypesError::NonNumericValue (the first value without an absolute value or a
// negation, as its debug text, with the column's dtype).
Column column_abs(const Column& column);
Column column_negate(const Column& column);
// Rounds half to even at `decimals` places (negative: tens, hundreds ...). Throws the
// conversion error of the first value without a numeric form.
Column column_round(const Column& column, std::int32_t decimals);

// ---- the kernels behind the typed paths ----

// |x| with two's-complement wrap: the smallest int64 stays the smallest int64.
std::vector<std::int64_t> abs_i64_values(std::span<const std::int64_t> x);
// x with its sign bit cleared, into a new shared buffer.
SharedBuf<double> fabs_f64_arc(std::span<const double> x);
// rint(x * scale) / scale (ties to even) of every value / of rows [start, end).
SharedBuf<double> round_f64_scaled_arc(std::span<const double> x, double scale);
std::vector<double> round_f64_scaled_range(std::span<const double> x, std::uint64_t start, std::uint64_t end,
                                           double scale);
// Rounding in single precision: y = float(x) * scale32, y rounded half to even to a
// whole number, then y / scale32 in float, widened back.
SharedBuf<double> round_f32_scaled_arc(std::span<const double> x, float scale32);
// Every Int64 value through round_i64_to_pow10 with `decimals`; other values unchanged.
std::vector<types::Scalar> round_int64_scalars(std::span<const types::Scalar> values, std::int32_t decimals);

}  // namespace qv::columnar
