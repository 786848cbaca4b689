// AVX2 bodies. Only these functions carry the avx2 target, so the rest of the
// library runs on any x86-64 processor.
#include <immintrin.h>

#include "dot_kernel/elementwise_avx2_lanes.h"
#include "dot_kernel/elementwise_impl.h"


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

// Runs Body<Op> for the operation code.
template <template <class> class Body, class... A>
QV_AVX2 auto by_op(detail::Arith op, A... args) {
  switch (op) {
    case detail::Arith::Add: return Body<Add>::run(args...);
    case detail::Arith::Sub: return Body<Sub>::run(args...);
    case detail::Arith::Mul: return Body<Mul>::run(args...);
    default: return Body<Div>::run(args...);
  }
}

template <class Op>
struct Collect {
  QV_AVX2 static bool run(const double* a, const double* b, double* out, std::uint64_t n) {
    __m256d nan = _mm256_setzero_pd();
    std::uint64_t i = 0;
    for (; n - i >= 16; i += 16) {
      __m256d r[4];
      for (int k = 0; k < 4; ++k) r[k] = Op::lanes(_mm256_loadu_pd(a + i + 4 * k), _mm256_loadu_pd(b + i + 4 * k));
      for (int k = 0; k < 4; ++k) _mm256_storeu_pd(out + i + 4 * k, r[k]);
      nan = _mm256_or_pd(nan, _mm256_or_pd(_mm256_or_pd(nan_lanes_of(r[0]), nan_lanes_of(r[1])),
                                           _mm256_or_pd(nan_lanes_of(r[2]), nan_lanes_of(r[3]))));
    }
    for (; n - i >= 4; i += 4) {
      const __m256d r = Op::lanes(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i));
      _mm256_storeu_pd(out + i, r);
      nan = _mm256_or_pd(nan, nan_lanes_of(r));
    }
    bool any_nan = _mm256_movemask_pd(nan) != 0;
    for (; i < n; ++i) {
      const double r = Op::one(a[i], b[i]);
      out[i] = r;
      any_nan |= r != r;
    }
    return any_nan;
  }
};

// Lanes whose result is NaN while both operands are numbers.
QV_AVX2 inline __m256d made_nan_lanes(__m256d x, __m256d y, __m256d r) {
  return _mm256_and_pd(nan_lanes_of(r), _mm256_cmp_pd(x, y, _CMP_ORD_Q));
}

template <class Op>
struct MadeNanInto {
  QV_AVX2 static bool run(const double* a, const double* b, double* out, std::uint64_t n) {
    __m256d made = _mm256_setzero_pd();
    std::uint64_t i = 0;
    for (; n - i >= 8; i += 8) {
      const __m256d x0 = _mm256_loadu_pd(a + i), y0 = _mm256_loadu_pd(b + i);
      const __m256d x1 = _mm256_loadu_pd(a + i + 4), y1 = _mm256_loadu_pd(b + i + 4);
      const __m256d r0 = Op::lanes(x0, y0), r1 = Op::lanes(x1, y1);
      _mm256_storeu_pd(out + i, r0);
      _mm256_storeu_pd(out + i + 4, r1);
      made = _mm256_or_pd(made, _mm256_or_pd(made_nan_lanes(x0, y0, r0), made_nan_lanes(x1, y1, r1)));
    }
    if (n - i >= 4) {
      const __m256d x = _mm256_loadu_pd(a + i), y = _mm256_loadu_pd(b + i);
      const __m256d r = Op::lanes(x, y);
      _mm256_storeu_pd(out + i, r);
      made = _mm256_or_pd(made, made_nan_lanes(x, y, r));
      i += 4;
    }
    if (i < n) {
      // Lanes past n read 0.0, are not written and never count.
      const __m256i live = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(n - i)),
                                              _mm256_setr_epi64x(0, 1, 2, 3));
      const __m256d x = _mm256_maskload_pd(a + i, live), y = _mm256_maskload_pd(b + i, live);
      const __m256d r = Op::lanes(x, y);
      _mm256_maskstore_pd(out + i, live, r);
      made = _mm256_or_pd(made, _mm256_and_pd(made_nan_lanes(x, y, r), _mm256_castsi256_pd(live)));
    }
    return _mm256_movemask_pd(made) != 0;
  }
};

template <class Op>
struct F64I64 {
  QV_AVX2 static bool run(const double* a, const std::int64_t* b, double* out, std::uint64_t n, bool int_on_left) {
    __m256d nan = _mm256_setzero_pd();
    std::uint64_t i = 0;
    for (; n - i >= 4; i += 4) {
      const __m256d x = _mm256_loadu_pd(a + i);
      const __m256d c = i64_lanes_to_f64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
      const __m256d r = int_on_left ? Op::lanes(c, x) : Op::lanes(x, c);
      _mm256_storeu_pd(out + i, r);
      nan = _mm256_or_pd(nan, nan_lanes_of(r));
    }
    bool any_nan = _mm256_movemask_pd(nan) != 0;
    for (; i < n; ++i) {
      const double c = static_cast<double>(b[i]);
      const double r = int_on_left ? Op::one(c, a[i]) : Op::one(a[i], c);
      out[i] = r;
      any_nan |= r != r;
    }
    return any_nan;
  }
};

}  // namespace

bool collect_f64(detail::Arith op, const double* a, const double* b, double* out, std::uint64_t n) {
  return by_op<Collect>(op, a, b, out, n);
}

bool made_nan_into(detail::Arith op, const double* a, const double* b, double* out, std::uint64_t n) {
  return by_op<MadeNanInto>(op, a, b, out, n);
}

bool f64_i64(detail::Arith op, const double* a, const std::int64_t* b, double* out, std::uint64_t n,
             bool int_on_left) {
  return by_op<F64I64>(op, a, b, out, n, int_on_left);
}

// The low 64 bits of a * b: lo*lo + ((lo*hi + hi*lo) << 32), all modulo 2^64.
QV_AVX2 void mul_i64(const std::int64_t* a, const std::int64_t* b, std::int64_t* out, std::uint64_t n) {
  std::uint64_t i = 0;
  for (; n - i >= 4; i += 4) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i lo = _mm256_mul_epu32(x, y);
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), y),
                                           _mm256_mul_epu32(x, _mm256_srli_epi64(y, 32)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi64(lo, _mm256_slli_epi64(cross, 32)));
  }
  for (; i < n; ++i) out[i] = static_cast<std::int64_t>(detail::wrapping_mul(a[i], b[i]));
}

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
