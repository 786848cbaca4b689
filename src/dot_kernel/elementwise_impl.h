// Internals shared by the portable and AVX2 bodies of the elementwise kernels.
#pragma once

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

}  // namespace qv::dot::avx2
