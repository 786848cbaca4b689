// Quantiles of float vectors by linear interpolation, from sorted values or by selection.
// Both kernels compute the position and the interpolation the same way, so their results
// agree bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::frame {

// Where fraction q falls among n >= 1 sorted values: h = ((q*100)/100)*(n-1), its floor
// and ceiling as saturated indices (clamped to n-1), and t = h - lower.
struct QuantilePosition {
  double h;
  std::uint64_t lower;
  std::uint64_t upper;
  double t;
};
QuantilePosition quantile_position(std::size_t n, double q);

// a + t(b-a) below t = 0.5, b - (1-t)(b-a) from it: the one interpolation form of every
// quantile kernel.
double lerp_f64(double a, double b, double t);

// Float to index with saturation: negatives and NaN give 0, 2^64 and above the largest.
std::uint64_t saturating_index(double x);

// The quiet NaN that an empty input gives.
double quantile_nan();

// The value at fraction q (0 <= q <= 1) of values already sorted ascending; no NaN among
// them. No values give NaN.
double sorted_quantile_f64(std::span<const double> sorted, double q);

// The same quantile of values in any order, found by selection. Reorders the values in
// place (the multiset is kept), so one buffer can serve several q in turn. A negative zero
// among the values sorts them all first, so the sign of a zero result follows the stable
// order of the zeros.
double select_quantile_f64(std::span<double> values, double q);

// Ascending sort used wherever order statistics need sorted floats: insertion sort up to
// 20 values, a stable sort above; equal values keep their input order.
void sort_f64_ascending(std::span<double> values);

}  // namespace qv::frame
