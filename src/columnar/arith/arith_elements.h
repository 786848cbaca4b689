// The element functions of column arithmetic: one result from two values.
//
// Every arithmetic path (between columns, with a scalar, aligned, serial or parallel)
// computes through these, so they all agree. Floor division and modulo follow
// Python's floats and ints: the remainder takes the sign of the divisor. Integer
// arithmetic wraps modulo 2^64; nanosecond arithmetic gives NaT instead of wrapping.
// All are pure and safe on any thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "types/scalar.h"

namespace qv::columnar {

// The arithmetic operation code; a scalar on the left is a flag beside it, not a code.
enum class ArithOp : std::uint8_t { add = 0, sub = 1, mul = 2, div = 3, mod = 4, pow = 5, floordiv = 6 };

namespace arith_detail {
[[noreturn, gnu::cold]] void panic_div_by_zero();
[[noreturn, gnu::cold]] void panic_rem_by_zero();
inline constexpr double kTwoPow52 = 4503599627370496.0;
inline constexpr double kTwoPow50 = 1125899906842624.0;
// A rounded quotient q that is finite, not zero, not an integer and below `limit` in
// magnitude has the exact quotient's floor. Others take the fmod path.
inline bool plain_fractional_quotient(double q, double limit) {
  return std::isfinite(q) && q != 0 && std::fabs(q) < limit && q != std::floor(q);
}
}  // namespace arith_detail

// ---- float64 ----

inline double float_add(double a, double b) { return a + b; }
inline double float_sub(double a, double b) { return a - b; }
inline double float_mul(double a, double b) { return a * b; }
inline double float_div(double a, double b) { return a / b; }
inline double float_pow(double a, double b) { return std::pow(a, b); }

// Python's float %: the result has the sign of b (5 % -3 = -1, -5 % inf = inf);
// b = 0 gives NaN.
inline double float_mod(double a, double b) {
  const double q = a / b;
  if (arith_detail::plain_fractional_quotient(q, arith_detail::kTwoPow52)) {
    // One rounding of the exact a - floor(q) * b, as fmod followed by + b would give.
    const double r = std::fma(-std::floor(q), b, a);
    return r == 0 ? std::copysign(0.0, b) : r;
  }
  const double m = std::fmod(a, b);
  if (b == 0) return m;
  if (m == 0) return std::copysign(0.0, b);
  return (m < 0) != (b < 0) ? m + b : m;
}

// Python's float //: the quotient derived from the exact remainder, so 1 // 0.1 is 9
// although 1 / 0.1 rounds to 10; b = 0 gives a / b (+-inf or NaN). Python's quotient
// can miss the exact floor by one from 2^51 on, so floor(q) serves only below 2^50,
// where both agree.
inline double float_floordiv(double a, double b) {
  const double q = a / b;
  if (arith_detail::plain_fractional_quotient(q, arith_detail::kTwoPow50)) return std::floor(q);
  const double m = std::fmod(a, b);
  if (b == 0) return q;
  double d = (a - m) / b;
  if (m != 0 && ((b < 0) != (m < 0))) d -= 1.0;
  if (d == 0) return std::copysign(0.0, q);
  double f = std::floor(d);
  if (d - f > 0.5) f += 1.0;
  return f;
}

// ---- int64, wrapping ----

inline std::int64_t int_wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t int_wrapping_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t int_wrapping_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// Floor modulo, the sign of b; (INT64_MIN, -1) gives 0. b = 0 panics: callers
// exclude zero divisors first.
inline std::int64_t int_mod(std::int64_t a, std::int64_t b) {
  if (b == 0) [[unlikely]]
    arith_detail::panic_rem_by_zero();
  // INT64_MIN % -1 traps on x86-64; every value is a multiple of -1.
  if (b == -1) return 0;
  const std::int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

// Floor division; (INT64_MIN, -1) wraps to INT64_MIN. b = 0 panics.
inline std::int64_t int_floordiv(std::int64_t a, std::int64_t b) {
  if (b == 0) [[unlikely]]
    arith_detail::panic_div_by_zero();
  if (b == -1) return int_wrapping_sub(0, a);
  const std::int64_t q = a / b;
  const std::int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? q - 1 : q;
}

// a to the power |b| by repeated squaring, wrapping; b = 0 gives 1. Callers refuse a
// negative exponent first.
inline std::int64_t int_wrapping_pow(std::int64_t a, std::int64_t b) {
  std::uint64_t base = static_cast<std::uint64_t>(a);
  std::uint64_t e = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  std::uint64_t result = 1;
  while (e > 0) {
    if (e & 1) result *= base;
    if (e >= 2) base *= base;
    e >>= 1;
  }
  return static_cast<std::int64_t>(result);
}

// ---- nanoseconds ----

// NaT when either side is NaT or the exact result does not fit in int64.
inline std::int64_t datetime_checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (a == types::kNaT || b == types::kNaT || __builtin_add_overflow(a, b, &r)) return types::kNaT;
  return r;
}
inline std::int64_t datetime_checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (a == types::kNaT || b == types::kNaT || __builtin_sub_overflow(a, b, &r)) return types::kNaT;
  return r;
}

// Refuses an operation code outside the seven operations.
[[noreturn]] void panic_arith_op(ArithOp op);

// Calls f with the float64 element function of op as a lambda, so row loops inline it.
template <class F>
decltype(auto) with_float_fn(ArithOp op, F&& f) {
  switch (op) {
    case ArithOp::add: return f([](double a, double b) { return float_add(a, b); });
    case ArithOp::sub: return f([](double a, double b) { return float_sub(a, b); });
    case ArithOp::mul: return f([](double a, double b) { return float_mul(a, b); });
    case ArithOp::div: return f([](double a, double b) { return float_div(a, b); });
    case ArithOp::mod: return f([](double a, double b) { return float_mod(a, b); });
    case ArithOp::pow: return f([](double a, double b) { return float_pow(a, b); });
    case ArithOp::floordiv: return f([](double a, double b) { return float_floordiv(a, b); });
  }
  panic_arith_op(op);
}

}  // namespace qv::columnar
