// AVX2 bodies of the comparison kernels. Lane masks become 0/1 bytes through one
// table, so a block stores its booleans with one write.
#include <immintrin.h>

#include <cstring>

#include "dot_kernel/elementwise_avx2_lanes.h"
#include "dot_kernel/elementwise_impl.h"


namespace qv::dot::avx2 {

namespace {

using detail::Cmp;

// The compare predicates of the float rules: ordered for the orderings and `eq`,
// unordered for `ne`, so NaN gives false everywhere but `ne`.
template <Cmp C>
QV_AVX2 inline __m256d cmp_lanes(__m256d a, __m256d b) {
  if constexpr (C == Cmp::Eq) return _mm256_cmp_pd(a, b, _CMP_EQ_OQ);
  if constexpr (C == Cmp::Ne) return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ);
  if constexpr (C == Cmp::Lt) return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
  if constexpr (C == Cmp::Le) return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
  if constexpr (C == Cmp::Gt) return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
  if constexpr (C == Cmp::Ge) return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
}

// Signed 64-bit lane masks as a 4-bit mask.
template <Cmp C>
QV_AVX2 inline int cmp_i64_bits(__m256i a, __m256i b) {
  __m256i m;
  bool negate = false;
  if constexpr (C == Cmp::Eq || C == Cmp::Ne) {
    m = _mm256_cmpeq_epi64(a, b);
    negate = C == Cmp::Ne;
  } else if constexpr (C == Cmp::Gt || C == Cmp::Le) {
    m = _mm256_cmpgt_epi64(a, b);
    negate = C == Cmp::Le;
  } else {
    m = _mm256_cmpgt_epi64(b, a);
    negate = C == Cmp::Ge;
  }
  const int bits = _mm256_movemask_pd(_mm256_castsi256_pd(m));
  return negate ? bits ^ 0xF : bits;
}

inline void store_bytes(std::uint8_t* out, unsigned bits, std::size_t count) {
  const std::uint64_t bytes = detail::kBitsToBytes[bits];
  std::memcpy(out, &bytes, count);
}

template <Cmp C>
QV_AVX2 void f64_pairs(const double* a, const double* b, std::uint8_t* out, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; n - i >= 4; i += 4)
    store_bytes(out + i, _mm256_movemask_pd(cmp_lanes<C>(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i))), 4);
  for (; i < n; ++i) out[i] = detail::cmp_one(C, a[i], b[i]);
}

template <Cmp C>
QV_AVX2 void f64_scalar(const double* a, double x, std::uint8_t* out, std::uint64_t n) {
  const __m256d vx = _mm256_set1_pd(x);
  std::uint64_t i = 0;
  for (; n - i >= 8; i += 8) {
    const unsigned lo = _mm256_movemask_pd(cmp_lanes<C>(_mm256_loadu_pd(a + i), vx));
    const unsigned hi = _mm256_movemask_pd(cmp_lanes<C>(_mm256_loadu_pd(a + i + 4), vx));
    store_bytes(out + i, lo | (hi << 4), 8);
  }
  for (; i < n; ++i) out[i] = detail::cmp_one(C, a[i], x);
}

template <Cmp C>
QV_AVX2 void i64_scalar(const std::int64_t* a, std::int64_t x, std::uint8_t* out, std::uint64_t n) {
  const __m256i vx = _mm256_set1_epi64x(x);
  std::uint64_t i = 0;
  for (; n - i >= 8; i += 8) {
    const unsigned lo = cmp_i64_bits<C>(load_i64(a + i), vx);
    const unsigned hi = cmp_i64_bits<C>(load_i64(a + i + 4), vx);
    store_bytes(out + i, lo | (hi << 4), 8);
  }
  for (; i < n; ++i) out[i] = detail::cmp_one(C, a[i], x);
}

template <Cmp C>
QV_AVX2 void f64_i64(const double* a, const std::int64_t* b, std::uint8_t* out, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; n - i >= 4; i += 4)
    store_bytes(out + i, _mm256_movemask_pd(cmp_lanes<C>(_mm256_loadu_pd(a + i), i64_lanes_to_f64(load_i64(b + i)))),
                4);
  for (; i < n; ++i) out[i] = detail::cmp_one(C, a[i], static_cast<double>(b[i]));
}

template <template <Cmp> class Body, class... A>
void by_cmp(Cmp op, A... args) {
  switch (op) {
    case Cmp::Eq: return Body<Cmp::Eq>::run(args...);
    case Cmp::Ne: return Body<Cmp::Ne>::run(args...);
    case Cmp::Lt: return Body<Cmp::Lt>::run(args...);
    case Cmp::Le: return Body<Cmp::Le>::run(args...);
    case Cmp::Gt: return Body<Cmp::Gt>::run(args...);
    default: return Body<Cmp::Ge>::run(args...);
  }
}

template <Cmp C>
struct F64Pairs {
  static void run(const double* a, const double* b, std::uint8_t* out, std::uint64_t n) { f64_pairs<C>(a, b, out, n); }
};
template <Cmp C>
struct F64Scalar {
  static void run(const double* a, double x, std::uint8_t* out, std::uint64_t n) { f64_scalar<C>(a, x, out, n); }
};
template <Cmp C>
struct I64Scalar {
  static void run(const std::int64_t* a, std::int64_t x, std::uint8_t* out, std::uint64_t n) {
    i64_scalar<C>(a, x, out, n);
  }
};
template <Cmp C>
struct F64I64Pairs {
  static void run(const double* a, const std::int64_t* b, std::uint8_t* out, std::uint64_t n) {
    f64_i64<C>(a, b, out, n);
  }
};

}  // namespace

void cmp_f64_pairs(Cmp op, const double* a, const double* b, std::uint8_t* out, std::uint64_t n) {
  by_cmp<F64Pairs>(op, a, b, out, n);
}
void cmp_f64_scalar(Cmp op, const double* a, double x, std::uint8_t* out, std::uint64_t n) {
  by_cmp<F64Scalar>(op, a, x, out, n);
}
void cmp_i64_scalar(Cmp op, const std::int64_t* a, std::int64_t x, std::uint8_t* out, std::uint64_t n) {
  by_cmp<I64Scalar>(op, a, x, out, n);
}
void cmp_f64_i64(Cmp op, const double* a, const std::int64_t* b, std::uint8_t* out, std::uint64_t n) {
  by_cmp<F64I64Pairs>(op, a, b, out, n);
}

}  // namespace qv::dot::avx2
