// Int64 floor division, floor modulo and powers by one int64 scalar.
//
// Values come from an Int64 column without missing rows; the caller has refused the
// cases these do not take (a zero divisor, a zero among the divisors when the scalar
// is the dividend, a negative exponent). Quotients and remainders equal int_floordiv
// and int_mod exactly: the remainder has the sign of the divisor, INT64_MIN // -1 is
// INT64_MIN and INT64_MIN % -1 is 0. Products wrap modulo 2^64.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/arith/arith_workers.h"

namespace qv::columnar {

// Whether the processor runs AVX2 and fused multiply-add (asked once per process) and
// the portable path is not forced (dot::test_hooks::force_portable).
bool avx2_fma_enabled();

// ---- column as dividend ----

// floor(v / s) or the floor modulo over all values, by the first path that accepts
// them: the float64 reciprocal with fused multiply-add, the float64 reciprocal with an
// integer correction (both on AVX2 + FMA processors only), then multiply-and-shift
// (s > 0) or the element functions (s < 0). `op` is mod or floordiv; s must not be 0.
std::vector<std::int64_t> int_divmod_by_scalar(std::span<const std::int64_t> values, std::int64_t s, ArithOp op);

// Through the divider of a positive d (invariant_divisor_for), with no hardware divide.
std::vector<std::int64_t> int_floordiv_by_invariant(std::span<const std::int64_t> values, std::int64_t d,
                                                    const InvariantDivisor& divider);
std::vector<std::int64_t> int_mod_by_invariant(std::span<const std::int64_t> values, std::int64_t d,
                                               const InvariantDivisor& divider);

// out[i] = f(v[i], s) / f(s, v[i]) with f = int_mod (op mod) or int_floordiv (op
// floordiv); no divisor may be 0.
std::vector<std::int64_t> int_values_scalar_map(std::span<const std::int64_t> values, std::int64_t s, ArithOp op);
std::vector<std::int64_t> int_scalar_values_map(std::int64_t s, std::span<const std::int64_t> values, ArithOp op);

// A float64 division kernel's values and how many inputs lay outside its exact range.
struct I64RangeCollected {
  std::vector<std::int64_t> values;
  std::uint64_t out_of_range = 0;
};

// The reciprocal of |s| with a fused multiply-add and one correction step; exact while
// |v| < 2^51 and |s| < 2^51. None when s or the first value is out of that range, or
// when any value was. Also none without AVX2 + FMA.
std::optional<std::vector<std::int64_t>> divmod_i64_scalar_fma(std::span<const std::int64_t> values, std::int64_t s,
                                                              ArithOp op);
// The kernels behind it; out_of_range counts values with |v| >= 2^51. They panic on a
// processor without AVX2 + FMA.
I64RangeCollected mod_i64_scalar_fma_collect(std::span<const std::int64_t> values, std::int64_t s);
I64RangeCollected floordiv_i64_scalar_fma_collect(std::span<const std::int64_t> values, std::int64_t s);

// The reciprocal of s with an integer correction of the estimate; for 1 <= s <= 2^53 - 1
// and quotient estimates below 2^51 in magnitude, else none. Also none without AVX2 + FMA.
std::optional<std::vector<std::int64_t>> divmod_i64_scalar_recip(std::span<const std::int64_t> values,
                                                                std::int64_t s, ArithOp op);
// out_of_range counts estimates with |floor(v * (1 / s))| >= 2^51.
I64RangeCollected mod_i64_scalar_recip_collect(std::span<const std::int64_t> values, std::int64_t s);
I64RangeCollected floordiv_i64_scalar_recip_collect(std::span<const std::int64_t> values, std::int64_t s);

// ---- powers ----

// v[i] to the power e >= 0, wrapping; 0 to the 0 is 1.
std::vector<std::int64_t> int_pow_scalar_values(std::span<const std::int64_t> values, std::int64_t e);
// s to the power v[i] (every v[i] >= 0), wrapping.
std::vector<std::int64_t> rpow_i64_scalar_collect(std::int64_t s, std::span<const std::int64_t> values);

}  // namespace qv::columnar
