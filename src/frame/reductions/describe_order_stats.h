// Order statistics, percentile lists and number collection for describe: the
// quantile of float vectors (sorted or by selection, bit-identical), the checked
// percentile list with its row labels, and the numbers of a run of Scalars.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "types/scalar.h"

namespace qv::frame::describe_order_stats {

// Insertion sort up to 20 values, a stable sort above; ascending by a < b.
void sort_f64_ascending(std::vector<double>& values);
// Linear interpolation at q of values sorted ascending; NaN for no values.
double sorted_quantile_f64(std::span<const double> values, double q);
// As sorted_quantile_f64 on values in any order, reordering them in place.
double select_quantile_f64(std::span<double> values, double q);

// Each value once, in [0, 1], plus 0.5, sorted. CompatibilityRejected otherwise.
std::vector<double> check_percentiles(std::span<const double> percentiles);
// "25%" for 0.25, "12.5%" for 0.125.
std::string percentile_label(double percentile);

// The non-missing values that convert to numbers, in order.
std::vector<double> collect_scalar_numbers(std::span<const types::Scalar> values);

}  // namespace qv::frame::describe_order_stats
