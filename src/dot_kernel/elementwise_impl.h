// Internals shared by the portable and AVX2 bodies of the elementwise kernels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace qv::dot::detail {

// Truncation is exact and cheap below this magnitude (the 1.5 * 2^52 trick of the
// vector body), so both bodies refuse from here on.
inline constexpr double kTruncLimit = 2251799813685248.0;  // 2^51

// One value of trunc_f64_to_int_collect; sets `refused` instead of converting a value
// out of range (the cast would be undefined).
inline std::int64_t trunc_wrap_one(double v, std::uint64_t mask, std::uint64_t sign_bit, bool& refused) {
  if (!(std::fabs(v) < kTruncLimit)) {
    refused = true;
    return 0;
  }
  const auto t = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  return static_cast<std::int64_t>(((t & mask) ^ sign_bit) - sign_bit);
}

enum class Arith : std::uint8_t { Add, Sub, Mul, Div };
enum class Cmp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

inline double arith_one(Arith op, double a, double b) {
  switch (op) {
    case Arith::Add: return a + b;
    case Arith::Sub: return a - b;
    case Arith::Mul: return a * b;
    default: return a / b;
  }
}

// The float rules: every ordering is false against NaN, `ne` is true.
template <class T>
inline bool cmp_one(Cmp op, T a, T b) {
  switch (op) {
    case Cmp::Eq: return a == b;
    case Cmp::Ne: return !(a == b);
    case Cmp::Lt: return a < b;
    case Cmp::Le: return a <= b;
    case Cmp::Gt: return a > b;
    default: return a >= b;
  }
}

inline std::uint64_t wrapping_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b);
}

// Byte j of entry m is bit j of m: expands a lane mask into 0/1 booleans.
inline constexpr std::array<std::uint64_t, 256> kBitsToBytes = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::uint64_t m = 0; m < 256; ++m)
    for (std::uint64_t j = 0; j < 8; ++j) t[m] |= ((m >> j) & 1) << (8 * j);
  return t;
}();

}  // namespace qv::dot::detail

namespace qv::dot::avx2 {

// Bodies compiled for AVX2; callers check the lengths and the processor first.
bool add_f64(const double* a, const double* b, double* out, std::uint64_t n);
bool sub_f64(const double* a, const double* b, double* out, std::uint64_t n);
bool mul_f64(const double* a, const double* b, double* out, std::uint64_t n);
bool div_f64(const double* a, const double* b, double* out, std::uint64_t n);

// Fills out[0, n); answers false when a value was refused.
bool trunc_f64_to_int(const double* a, std::int64_t* out, std::uint64_t n, std::uint64_t mask,
                      std::uint64_t sign_bit);

// Blocks of sixteen, then four, then single positions; answers any NaN result.
bool collect_f64(detail::Arith op, const double* a, const double* b, double* out, std::uint64_t n);
// Answers whether a NaN result had two non-NaN operands; the tail is one masked block.
bool made_nan_into(detail::Arith op, const double* a, const double* b, double* out, std::uint64_t n);
// a op (double)b, or (double)b op a when int_on_left; answers any NaN result.
bool f64_i64(detail::Arith op, const double* a, const std::int64_t* b, double* out, std::uint64_t n,
             bool int_on_left);
void mul_i64(const std::int64_t* a, const std::int64_t* b, std::int64_t* out, std::uint64_t n);

void cmp_f64_pairs(detail::Cmp op, const double* a, const double* b, std::uint8_t* out, std::uint64_t n);
void cmp_f64_scalar(detail::Cmp op, const double* a, double x, std::uint8_t* out, std::uint64_t n);
void cmp_i64_scalar(detail::Cmp op, const std::int64_t* a, std::int64_t x, std::uint8_t* out, std::uint64_t n);
void cmp_f64_i64(detail::Cmp op, const double* a, const std::int64_t* b, std::uint8_t* out, std::uint64_t n);

}  // namespace qv::dot::avx2
