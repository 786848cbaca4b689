// AVX2 bodies. Only these functions carry the avx2 target, so the rest of the
// library runs on any x86-64 processor.
#include <immintrin.h>

#include "dot_kernel/elementwise_impl.h"

#define QV_AVX2 __attribute__((target("avx2")))

namespace qv::dot::avx2 {

namespace {

struct Add {
  QV_AVX2 static __m256d lanes(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
  QV_AVX2 static double one(double a, double b) { return a + b; }
};
struct Sub {
  QV_AVX2 static __m256d lanes(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
  QV_AVX2 static double one(double a, double b) { return a - b; }
};
struct Mul {
  QV_AVX2 static __m256d lanes(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
  QV_AVX2 static double one(double a, double b) { return a * b; }
};
struct Div {
  QV_AVX2 static __m256d lanes(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
  QV_AVX2 static double one(double a, double b) { return a / b; }
};

QV_AVX2 inline __m256d nan_lanes_of(__m256d r) { return _mm256_cmp_pd(r, r, _CMP_UNORD_Q); }

// Two blocks of four per turn, an odd last block alone, then 0..3 single positions.
// NaN lanes are OR-ed, never branched on, so the loop stays vector code throughout.
template <class Op>
QV_AVX2 bool binary_into(const double* a, const double* b, double* out, std::uint64_t n) {
  __m256d nan = _mm256_setzero_pd();
  std::uint64_t i = 0;
  for (; n - i >= 8; i += 8) {
    const __m256d r0 = Op::lanes(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i));
    const __m256d r1 = Op::lanes(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4));
    _mm256_storeu_pd(out + i, r0);
    _mm256_storeu_pd(out + i + 4, r1);
    nan = _mm256_or_pd(nan, _mm256_or_pd(nan_lanes_of(r0), nan_lanes_of(r1)));
  }
  if (n - i >= 4) {
    const __m256d r = Op::lanes(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i));
    _mm256_storeu_pd(out + i, r);
    nan = _mm256_or_pd(nan, nan_lanes_of(r));
    i += 4;
  }
  bool any_nan = _mm256_movemask_pd(nan) != 0;
  for (; i < n; ++i) {
    const double r = Op::one(a[i], b[i]);
    out[i] = r;
    any_nan |= r != r;
  }
  return any_nan;
}

}  // namespace

bool add_f64(const double* a, const double* b, double* out, std::uint64_t n) { return binary_into<Add>(a, b, out, n); }
bool sub_f64(const double* a, const double* b, double* out, std::uint64_t n) { return binary_into<Sub>(a, b, out, n); }
bool mul_f64(const double* a, const double* b, double* out, std::uint64_t n) { return binary_into<Mul>(a, b, out, n); }
bool div_f64(const double* a, const double* b, double* out, std::uint64_t n) { return binary_into<Div>(a, b, out, n); }

QV_AVX2 bool trunc_f64_to_int(const double* a, std::int64_t* out, std::uint64_t n, std::uint64_t mask,
                              std::uint64_t sign_bit) {
  const __m256d abs_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d limit = _mm256_set1_pd(detail::kTruncLimit);
  // t + 1.5 * 2^52 has t in its low mantissa bits while |t| < 2^51.
  const __m256d magic = _mm256_set1_pd(6755399441055744.0);
  const __m256i magic_bits = _mm256_set1_epi64x(0x4338000000000000LL);
  const __m256i vmask = _mm256_set1_epi64x(static_cast<long long>(mask));
  const __m256i vsign = _mm256_set1_epi64x(static_cast<long long>(sign_bit));
  __m256d refused = _mm256_setzero_pd();
  std::uint64_t i = 0;
  for (; n - i >= 4; i += 4) {
    const __m256d v = _mm256_loadu_pd(a + i);
    // Not-less-than, unordered: NaN lanes are refused too.
    refused = _mm256_or_pd(refused, _mm256_cmp_pd(_mm256_and_pd(v, abs_bits), limit, _CMP_NLT_UQ));
    const __m256d t = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256i bits = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(t, magic)), magic_bits);
    const __m256i r = _mm256_sub_epi64(_mm256_xor_si256(_mm256_and_si256(bits, vmask), vsign), vsign);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
  }
  bool any_refused = _mm256_movemask_pd(refused) != 0;
  for (; i < n; ++i) out[i] = detail::trunc_wrap_one(a[i], mask, sign_bit, any_refused);
  return !any_refused;
}

}  // namespace qv::dot::avx2
