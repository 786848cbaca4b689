// Lane helpers of the AVX2 bodies; included only by the files compiled with them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#define QV_AVX2 __attribute__((target("avx2")))

namespace qv::dot::avx2 {

// int64 lanes to float64 with one rounding, as a scalar conversion gives: the signed
// high half times 2^32 (exact) plus the unsigned low half (exact), added once.
QV_AVX2 inline __m256d i64_lanes_to_f64(__m256i v) {
  const __m128i hi = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0)));
  const __m256d hi_f = _mm256_mul_pd(_mm256_cvtepi32_pd(hi), _mm256_set1_pd(4294967296.0));
  const __m256i lo_bits = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFFLL)),
                                          _mm256_set1_epi64x(0x4330000000000000LL));
  const __m256d lo_f = _mm256_sub_pd(_mm256_castsi256_pd(lo_bits), _mm256_set1_pd(4503599627370496.0));
  return _mm256_add_pd(hi_f, lo_f);
}

QV_AVX2 inline __m256i load_i64(const std::int64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace qv::dot::avx2
