// The dot product of a left matrix (K float64 slices of `rows` values) with r weight
// vectors of K entries: result c, row i = sum over k of weight_c[k] * left_k[i].
//
// Every route (the blocked kernel, the matrix-vector loops, AVX2 or portable) obeys one
// arithmetic contract, so they all give the same bits: each element starts at +0.0 and
// adds the products for k = 0, 1, ..., K - 1 in order, acc = acc + weight[k] * left_k[i],
// each product and sum rounded on its own (no fused multiply-add), IEEE NaN and
// infinities without special cases. Plain slices only: no columns, masks or threads.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <span>
#include <vector>

namespace qv::dot {

using DotSlices = std::span<const std::span<const double>>;

// Leaves new elements uninitialised: every packed value is written by the packing, so
// zero-filling tens of megabytes first would only cost time.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PackedPanels = std::vector<double, UninitAllocator<double>>;

// Rows per packed panel and result vectors per pass of the blocked kernel.
inline constexpr std::uint64_t kDotPanelRows = 8;
inline constexpr std::uint64_t kDotGroupVectors = 6;

// Whether the wide (AVX2) paths of the blocked kernel and the matrix-vector loops run
// here: AVX2 on the processor and the portable path not forced (cpu_features.h). No
// FMA is needed: the contract above forbids fused multiply-add.
bool dot_wide_enabled();

// r vectors of `rows` zeros.
std::vector<std::vector<double>> dot_zeroed_outputs(std::uint64_t r, std::uint64_t rows);

// Length of the packed buffer for K slices of `rows` rows: B * K * 8, B = rows / 8.
std::uint64_t dot_packed_len(std::uint64_t k, std::uint64_t rows);

// The full 8-row blocks of the left matrix, block by block and inside a block slice by
// slice: rows 8b .. 8b + 7 of slice k start at (b * K + k) * 8. Tail rows are not packed.
// A slice shorter than 8 * B rows is a panic.
PackedPanels dot_pack_panels(DotSlices left, std::uint64_t rows);

// The r result vectors of the blocked kernel over 8-row blocks and groups of 6 vectors.
// `packed` is used when its length is dot_packed_len(K, rows); any other length counts
// as absent and the panels are packed here. A weight vector shorter than K or a left
// slice shorter than `rows` is a panic.
std::vector<std::vector<double>> dot_f64_kernel(std::span<const double> packed, DotSlices left, DotSlices weights,
                                                std::uint64_t rows);

// dot_pack_panels, then dot_f64_kernel on the new panels.
std::vector<std::vector<double>> dot_pack_and_multiply(DotSlices left, DotSlices weights, std::uint64_t rows);

// One result vector; only the first min(K, |weights|) slices take part. A slice that
// takes part and is shorter than `rows` is a panic.
std::vector<double> dot_matrix_vector_wide(DotSlices left, std::span<const double> weights, std::uint64_t rows);

}  // namespace qv::dot
