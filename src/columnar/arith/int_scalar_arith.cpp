#include "columnar/arith/int_scalar_arith.h"

#include <fmt/format.h>
#include <immintrin.h>

#include <bit>
#include <cmath>

#include "columnar/arith/elementwise_exec.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

// Below 2^51 in magnitude a float64 integer converts to int64 by the 1.5 * 2^52 trick.
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 51;
constexpr double kExactLimitF = 2251799813685248.0;  // 2^51
constexpr double kMagic = 6755399441055744.0;        // 1.5 * 2^52
constexpr std::uint64_t kMagicBits = 0x4338000000000000ULL;
constexpr std::int64_t kRecipMaxDivisor = (std::int64_t{1} << 53) - 1;

std::uint64_t magnitude(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  return v < 0 ? 0 - u : u;
}

// 1 when |v| >= 2^51, without a branch: |v| < 2^51 is v + (2^51 - 1) in [0, 2^52 - 2].
inline std::uint64_t outside_exact(std::int64_t v) {
  return static_cast<std::uint64_t>(v) + (kExactLimit - 1) >= 2 * kExactLimit - 1;
}

// An integral float64 below 2^51 in magnitude as int64; other inputs give some value
// without undefined behaviour (the caller counts and drops them).
inline std::int64_t magic_to_i64(double x) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(x + kMagic) - kMagicBits);
}

inline std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

void check_divmod_op(ArithOp op) {
  if (op != ArithOp::mod && op != ArithOp::floordiv) [[unlikely]]
    QV_PANIC(fmt::format("integer division by a scalar takes mod or floordiv, not code {}", static_cast<int>(op)));
}

void check_avx2_fma(const char* kernel) {
  if (!avx2_fma_enabled()) [[unlikely]]
    QV_PANIC(fmt::format("{}: needs a processor with AVX2 and FMA", kernel));
}

// ---- the float64 kernels, compiled for AVX2 + FMA and entered only after the check ----

template <bool Mod>
__attribute__((target("avx2,fma"))) I64RangeCollected fma_kernel(std::span<const std::int64_t> v, std::int64_t s) {
  const std::uint64_t n = v.size();
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  const double D = static_cast<double>(s);
  const double sigma = s > 0 ? 1.0 : -1.0;
  const double B = std::fabs(D);
  const double R = 1.0 / B;
  std::uint64_t oor = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::int64_t x = v[i];
    oor += outside_exact(x);
    const double d = static_cast<double>(x);
    const double t = d * sigma;
    double q = std::floor(t * R);
    const double r = std::fma(-q, B, t);
    // The estimate is within one of the floor: one correction step.
    q = r < 0 ? q - 1.0 : (r >= B ? q + 1.0 : q);
    out[i] = Mod ? magic_to_i64(std::fma(-q, D, d)) : magic_to_i64(q);
  }
  return {std::move(out), oor};
}

template <bool Mod>
__attribute__((target("avx2,fma"))) I64RangeCollected recip_kernel(std::span<const std::int64_t> v, std::int64_t s) {
  const std::uint64_t n = v.size();
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  const double R = 1.0 / static_cast<double>(s);
  std::uint64_t oor = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::int64_t x = v[i];
    // High half signed, low half unsigned: one rounding, the nearest float64.
    const double hi = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint64_t>(x) >> 32));
    const double lo = static_cast<double>(static_cast<std::uint32_t>(x));
    const double d = hi * 4294967296.0 + lo;
    const double e = std::floor(d * R);
    oor += !(std::fabs(e) < kExactLimitF);
    const std::int64_t q = magic_to_i64(e);
    const std::int64_t r = wrap_sub(x, wrap_mul(q, s));
    if constexpr (Mod) {
      out[i] = r < 0 ? wrap_add(r, s) : (r >= s ? wrap_sub(r, s) : r);
    } else {
      out[i] = r < 0 ? wrap_sub(q, 1) : (r >= s ? wrap_add(q, 1) : q);
    }
  }
  return {std::move(out), oor};
}

// x * x modulo 2^64, four lanes: (lo + hi 2^32)^2 = lo^2 + 2 lo hi 2^32 (mod 2^64).
__attribute__((target("avx2"))) void square_i64_avx2(const std::int64_t* x, std::int64_t* out, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i hi = _mm256_srli_epi64(a, 32);
    const __m256i lolo = _mm256_mul_epu32(a, a);
    __m256i cross = _mm256_mul_epu32(a, hi);
    cross = _mm256_slli_epi64(_mm256_add_epi64(cross, cross), 32);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi64(lolo, cross));
  }
  for (; i < n; ++i) out[i] = wrap_mul(x[i], x[i]);
}

// f over every value under the fixed elementwise gate, into a zero-filled vector.
template <class Fill>
std::vector<std::int64_t> fixed_gate_map(std::uint64_t n, const Fill& fill) {
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  elementwise_fill(std::span<std::int64_t>(out), elementwise_fixed_plan(n), fill);
  return out;
}

std::optional<std::vector<std::int64_t>> accepted(I64RangeCollected r) {
  if (r.out_of_range != 0) return std::nullopt;
  return std::move(r.values);
}

}  // namespace

bool avx2_fma_enabled() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
  }();
  return has && dot::avx2_enabled();
}

// ---- column as dividend ----

std::vector<std::int64_t> int_divmod_by_scalar(std::span<const std::int64_t> values, std::int64_t s, ArithOp op) {
  check_divmod_op(op);
  if (s == 0) [[unlikely]]
    QV_PANIC("integer division by a zero scalar reached the kernel");
  if (auto r = divmod_i64_scalar_fma(values, s, op)) return std::move(*r);
  if (auto r = divmod_i64_scalar_recip(values, s, op)) return std::move(*r);
  if (s < 0) return int_values_scalar_map(values, s, op);
  const InvariantDivisor divider = invariant_divisor_for(s);
  return op == ArithOp::mod ? int_mod_by_invariant(values, s, divider)
                            : int_floordiv_by_invariant(values, s, divider);
}

std::vector<std::int64_t> int_floordiv_by_invariant(std::span<const std::int64_t> values, std::int64_t d,
                                                    const InvariantDivisor& divider) {
  return fixed_gate_map(values.size(), [&](std::span<std::int64_t> chunk, std::uint64_t start) {
    i64_floor_div_by_invariant_worker(chunk, start, values, d, divider);
  });
}

std::vector<std::int64_t> int_mod_by_invariant(std::span<const std::int64_t> values, std::int64_t d,
                                               const InvariantDivisor& divider) {
  return fixed_gate_map(values.size(), [&](std::span<std::int64_t> chunk, std::uint64_t start) {
    i64_floor_div_by_invariant_worker(chunk, start, values, d, divider);
    // The chunk holds the quotients; turn them into remainders while they are hot.
    const std::int64_t* v = values.data() + start;
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = wrap_sub(v[k], wrap_mul(d, chunk[k]));
  });
}

std::vector<std::int64_t> int_values_scalar_map(std::span<const std::int64_t> values, std::int64_t s, ArithOp op) {
  check_divmod_op(op);
  return fixed_gate_map(values.size(), [&](std::span<std::int64_t> chunk, std::uint64_t start) {
    if (op == ArithOp::mod) {
      scalar_right_worker(chunk, start, values, s, int_mod);
    } else {
      scalar_right_worker(chunk, start, values, s, int_floordiv);
    }
  });
}

std::vector<std::int64_t> int_scalar_values_map(std::int64_t s, std::span<const std::int64_t> values, ArithOp op) {
  check_divmod_op(op);
  return fixed_gate_map(values.size(), [&](std::span<std::int64_t> chunk, std::uint64_t start) {
    if (op == ArithOp::mod) {
      scalar_left_worker(chunk, start, s, values, int_mod);
    } else {
      scalar_left_worker(chunk, start, s, values, int_floordiv);
    }
  });
}

std::optional<std::vector<std::int64_t>> divmod_i64_scalar_fma(std::span<const std::int64_t> values, std::int64_t s,
                                                              ArithOp op) {
  check_divmod_op(op);
  if (!avx2_fma_enabled() || s == 0) return std::nullopt;
  if (magnitude(s) >= kExactLimit || (!values.empty() && magnitude(values[0]) >= kExactLimit)) return std::nullopt;
  return accepted(op == ArithOp::mod ? mod_i64_scalar_fma_collect(values, s)
                                     : floordiv_i64_scalar_fma_collect(values, s));
}

I64RangeCollected mod_i64_scalar_fma_collect(std::span<const std::int64_t> values, std::int64_t s) {
  check_avx2_fma("mod_i64_scalar_fma_collect");
  if (s == 0) [[unlikely]]
    QV_PANIC("mod_i64_scalar_fma_collect: zero divisor");
  return fma_kernel<true>(values, s);
}

I64RangeCollected floordiv_i64_scalar_fma_collect(std::span<const std::int64_t> values, std::int64_t s) {
  check_avx2_fma("floordiv_i64_scalar_fma_collect");
  if (s == 0) [[unlikely]]
    QV_PANIC("floordiv_i64_scalar_fma_collect: zero divisor");
  return fma_kernel<false>(values, s);
}

std::optional<std::vector<std::int64_t>> divmod_i64_scalar_recip(std::span<const std::int64_t> values,
                                                                std::int64_t s, ArithOp op) {
  check_divmod_op(op);
  if (!avx2_fma_enabled() || s < 1 || s > kRecipMaxDivisor) return std::nullopt;
  if (!values.empty()) {
    const double first = std::floor(static_cast<double>(values[0]) * (1.0 / static_cast<double>(s)));
    if (!(std::fabs(first) < kExactLimitF)) return std::nullopt;
  }
  return accepted(op == ArithOp::mod ? mod_i64_scalar_recip_collect(values, s)
                                     : floordiv_i64_scalar_recip_collect(values, s));
}

I64RangeCollected mod_i64_scalar_recip_collect(std::span<const std::int64_t> values, std::int64_t s) {
  check_avx2_fma("mod_i64_scalar_recip_collect");
  if (s < 1 || s > kRecipMaxDivisor) [[unlikely]]
    QV_PANIC(fmt::format("mod_i64_scalar_recip_collect: divisor {} outside 1 to 2^53 - 1", s));
  return recip_kernel<true>(values, s);
}

I64RangeCollected floordiv_i64_scalar_recip_collect(std::span<const std::int64_t> values, std::int64_t s) {
  check_avx2_fma("floordiv_i64_scalar_recip_collect");
  if (s < 1 || s > kRecipMaxDivisor) [[unlikely]]
    QV_PANIC(fmt::format("floordiv_i64_scalar_recip_collect: divisor {} outside 1 to 2^53 - 1", s));
  return recip_kernel<false>(values, s);
}

// ---- powers ----

std::vector<std::int64_t> int_pow_scalar_values(std::span<const std::int64_t> values, std::int64_t e) {
  if (e < 0) [[unlikely]]
    QV_PANIC("integer power by a negative exponent reached the kernel");
  const std::uint64_t n = values.size();
  if (e == 0) return std::vector<std::int64_t>(n, 1);
  if (e == 1) return std::vector<std::int64_t>(values.begin(), values.end());
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  if (e == 2) {
    if (dot::avx2_enabled()) {
      square_i64_avx2(values.data(), out.data(), n);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) out[i] = wrap_mul(values[i], values[i]);
    }
    return out;
  }
  if (e == 3) {
    for (std::uint64_t i = 0; i < n; ++i) out[i] = wrap_mul(wrap_mul(values[i], values[i]), values[i]);
    return out;
  }
  // Square and multiply over whole arrays: each pass is a plain loop the compiler keeps tight.
  std::vector<std::uint64_t> acc(n, 1);
  std::vector<std::uint64_t> base(n);
  for (std::uint64_t i = 0; i < n; ++i) base[i] = static_cast<std::uint64_t>(values[i]);
  auto k = static_cast<std::uint64_t>(e);
  while (true) {
    if (k & 1)
      for (std::uint64_t i = 0; i < n; ++i) acc[i] *= base[i];
    if (k < 2) break;
    k >>= 1;
    for (std::uint64_t i = 0; i < n; ++i) base[i] *= base[i];
  }
  for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<std::int64_t>(acc[i]);
  return out;
}

std::vector<std::int64_t> rpow_i64_scalar_collect(std::int64_t s, std::span<const std::int64_t> values) {
  const std::uint64_t n = values.size();
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (values[i] < 0) [[unlikely]]
      QV_PANIC("integer power by a negative exponent reached the kernel");
    auto k = static_cast<std::uint64_t>(values[i]);
    std::uint64_t result = 1, b = static_cast<std::uint64_t>(s);
    while (k != 0) {
      if (k & 1) result *= b;
      k >>= 1;
      if (k != 0) b *= b;
    }
    out[i] = static_cast<std::int64_t>(result);
  }
  return out;
}

}  // namespace qv::columnar
