#include "dot_kernel/dot.h"

#include <fmt/format.h>
#include <immintrin.h>

#include <algorithm>

#include "dot_kernel/cpu_features.h"
#include "types/error.h"

// Only the functions marked with this carry the avx2 target, so the library still runs
// on any x86-64 processor. No fma target: the contract forbids fused multiply-add.
#define QV_AVX2 __attribute__((target("avx2")))

namespace qv::dot {

namespace {

// Rows of the result kept hot while the matrix-vector loops walk over K.
constexpr std::uint64_t kRowBlock = 512;
// Slices packed together per pass over the blocks.
constexpr std::uint64_t kPackSlices = 8;

void check_left(DotSlices left, std::uint64_t used, std::uint64_t rows) {
  for (std::uint64_t k = 0; k < used; ++k) {
    if (left[k].size() < rows)
      QV_PANIC(fmt::format("dot: left slice {} holds {} rows, expected at least {}", k, left[k].size(), rows));
  }
}

void check_weights(DotSlices weights, std::uint64_t k) {
  for (std::uint64_t c = 0; c < weights.size(); ++c) {
    if (weights[c].size() < k)
      QV_PANIC(fmt::format("dot: weight vector {} holds {} entries, expected at least {}", c, weights[c].size(), k));
  }
}

// ---- one 8-row block for a group of G result vectors ----

template <int G>
void block_portable(const double* panel, std::uint64_t k_len, const double* const* w, double* const* out) {
  double acc[G][8] = {};
  for (std::uint64_t k = 0; k < k_len; ++k) {
    const double* x = panel + k * 8;
    for (int c = 0; c < G; ++c) {
      const double wk = w[c][k];
      for (int l = 0; l < 8; ++l) acc[c][l] = acc[c][l] + wk * x[l];
    }
  }
  for (int c = 0; c < G; ++c) std::copy_n(acc[c], 8, out[c]);
}

// Two four-lane accumulators per vector, all in registers for the whole pass over K.
template <int G>
QV_AVX2 void block_avx2(const double* panel, std::uint64_t k_len, const double* const* w, double* const* out) {
  __m256d lo[G];
  __m256d hi[G];
#pragma GCC unroll 6
  for (int c = 0; c < G; ++c) {
    lo[c] = _mm256_setzero_pd();
    hi[c] = _mm256_setzero_pd();
  }
  for (std::uint64_t k = 0; k < k_len; ++k) {
    const __m256d x0 = _mm256_loadu_pd(panel + k * 8);
    const __m256d x1 = _mm256_loadu_pd(panel + k * 8 + 4);
#pragma GCC unroll 6
    for (int c = 0; c < G; ++c) {
      const __m256d wk = _mm256_broadcast_sd(w[c] + k);
      lo[c] = _mm256_add_pd(lo[c], _mm256_mul_pd(wk, x0));
      hi[c] = _mm256_add_pd(hi[c], _mm256_mul_pd(wk, x1));
    }
  }
#pragma GCC unroll 6
  for (int c = 0; c < G; ++c) {
    _mm256_storeu_pd(out[c], lo[c]);
    _mm256_storeu_pd(out[c] + 4, hi[c]);
  }
}

using BlockFn = void (*)(const double*, std::uint64_t, const double* const*, double* const*);

template <template <int> class Pick>
BlockFn pick_block(std::uint64_t group) {
  switch (group) {
    case 1: return Pick<1>::fn;
    case 2: return Pick<2>::fn;
    case 3: return Pick<3>::fn;
    case 4: return Pick<4>::fn;
    case 5: return Pick<5>::fn;
    default: return Pick<6>::fn;
  }
}
template <int G>
struct PickPortable {
  static constexpr BlockFn fn = block_portable<G>;
};
template <int G>
struct PickAvx2 {
  static constexpr BlockFn fn = block_avx2<G>;
};

// ---- matrix-vector: out[i] = out[i] + w * x[i] for rows [0, n) ----

void axpy_portable(double* __restrict out, const double* __restrict x, double w, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) out[i] = out[i] + w * x[i];
}

QV_AVX2 void axpy_avx2(double* __restrict out, const double* __restrict x, double w, std::uint64_t n) {
  const __m256d wv = _mm256_set1_pd(w);
  std::uint64_t i = 0;
  for (; n - i >= 16; i += 16) {
    for (std::uint64_t l = 0; l < 16; l += 4) {
      const __m256d p = _mm256_mul_pd(wv, _mm256_loadu_pd(x + i + l));
      _mm256_storeu_pd(out + i + l, _mm256_add_pd(_mm256_loadu_pd(out + i + l), p));
    }
  }
  for (; n - i >= 4; i += 4) {
    const __m256d p = _mm256_mul_pd(wv, _mm256_loadu_pd(x + i));
    _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(out + i), p));
  }
  for (; i < n; ++i) out[i] = out[i] + w * x[i];
}

}  // namespace

// The wide path uses AVX2 adds and multiplies only (never fused), so AVX2 is the whole
// condition.
bool dot_wide_enabled() { return avx2_enabled(); }

std::vector<std::vector<double>> dot_zeroed_outputs(std::uint64_t r, std::uint64_t rows) {
  return std::vector<std::vector<double>>(r, std::vector<double>(rows, 0.0));
}

std::uint64_t dot_packed_len(std::uint64_t k, std::uint64_t rows) {
  std::uint64_t len = 0;
  if (__builtin_mul_overflow(rows / kDotPanelRows, k, &len) || __builtin_mul_overflow(len, kDotPanelRows, &len))
    QV_PANIC("dot: packed panels overflow");
  return len;
}

PackedPanels dot_pack_panels(DotSlices left, std::uint64_t rows) {
  const std::uint64_t k_len = left.size();
  const std::uint64_t blocks = rows / kDotPanelRows;
  PackedPanels packed(dot_packed_len(k_len, rows));
  check_left(left, k_len, blocks * kDotPanelRows);
  // A few slices at a time through every block: each slice is read front to back and
  // each block's panel receives runs of consecutive slices.
  for (std::uint64_t k0 = 0; k0 < k_len; k0 += kPackSlices) {
    const std::uint64_t k_end = std::min(k_len, k0 + kPackSlices);
    for (std::uint64_t b = 0; b < blocks; ++b) {
      double* dst = packed.data() + (b * k_len + k0) * kDotPanelRows;
      for (std::uint64_t k = k0; k < k_end; ++k, dst += kDotPanelRows)
        std::copy_n(left[k].data() + b * kDotPanelRows, kDotPanelRows, dst);
    }
  }
  return packed;
}

std::vector<std::vector<double>> dot_f64_kernel(std::span<const double> packed, DotSlices left, DotSlices weights,
                                                std::uint64_t rows) {
  const std::uint64_t k_len = left.size();
  const std::uint64_t r = weights.size();
  std::vector<std::vector<double>> out = dot_zeroed_outputs(r, rows);
  if (k_len == 0 || r == 0) return out;
  check_weights(weights, k_len);
  check_left(left, k_len, rows);

  PackedPanels own;
  if (packed.size() != dot_packed_len(k_len, rows)) {
    own = dot_pack_panels(left, rows);
    packed = own;
  }

  const bool wide = dot_wide_enabled();
  const std::uint64_t blocks = rows / kDotPanelRows;
  const double* w[kDotGroupVectors];
  double* o[kDotGroupVectors];
  for (std::uint64_t g0 = 0; g0 < r; g0 += kDotGroupVectors) {
    const std::uint64_t group = std::min(kDotGroupVectors, r - g0);
    const BlockFn block = wide ? pick_block<PickAvx2>(group) : pick_block<PickPortable>(group);
    for (std::uint64_t c = 0; c < group; ++c) w[c] = weights[g0 + c].data();
    for (std::uint64_t b = 0; b < blocks; ++b) {
      for (std::uint64_t c = 0; c < group; ++c) o[c] = out[g0 + c].data() + b * kDotPanelRows;
      block(packed.data() + b * k_len * kDotPanelRows, k_len, w, o);
    }
  }

  // Tail rows are never packed: the same sums, straight from the slices.
  const std::uint64_t tail = blocks * kDotPanelRows;
  for (std::uint64_t c = 0; c < r; ++c) {
    double* dst = out[c].data();
    for (std::uint64_t k = 0; k < k_len; ++k) {
      const double wk = weights[c][k];
      const double* x = left[k].data();
      for (std::uint64_t i = tail; i < rows; ++i) dst[i] = dst[i] + wk * x[i];
    }
  }
  return out;
}

std::vector<std::vector<double>> dot_pack_and_multiply(DotSlices left, DotSlices weights, std::uint64_t rows) {
  const PackedPanels packed = dot_pack_panels(left, rows);
  return dot_f64_kernel(packed, left, weights, rows);
}

std::vector<double> dot_matrix_vector_wide(DotSlices left, std::span<const double> weights, std::uint64_t rows) {
  const std::uint64_t used = std::min<std::uint64_t>(left.size(), weights.size());
  check_left(left, used, rows);
  std::vector<double> out(rows, 0.0);
  const auto axpy = dot_wide_enabled() ? axpy_avx2 : axpy_portable;
  // Row blocks change only which rows are near; every row still adds k in order.
  for (std::uint64_t i0 = 0; i0 < rows; i0 += kRowBlock) {
    const std::uint64_t n = std::min(kRowBlock, rows - i0);
    for (std::uint64_t k = 0; k < used; ++k) axpy(out.data() + i0, left[k].data() + i0, weights[k], n);
  }
  return out;
}

}  // namespace qv::dot
