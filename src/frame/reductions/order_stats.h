// Quantiles of float vectors by linear interpolation, from sorted values or by selection.
// Both kernels compute the position and the interpolation the same way, so their results
// agree bit for bit.
#pragma once

#include <span>

namespace qv::frame {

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
