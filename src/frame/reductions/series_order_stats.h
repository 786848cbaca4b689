// Arithmetic of one Series' order statistics and extremes: quantiles by every
// interpolation method (floats, integers, timedeltas), the median by selection, integer
// extremes, mean with sample deviation, and the empty idxmax/idxmin errors. Callers pick
// the dtype path and strip missing values first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/frame_error.h"
#include "types/scalar.h"

namespace qv::frame {

enum class QuantileInterpolation : std::uint8_t { Linear, Lower, Higher, Nearest, Midpoint };

// The method an interpolation name stands for; none for an unknown name.
inline std::optional<QuantileInterpolation> parse_quantile_interpolation(std::string_view text) {
  if (text == "linear") return QuantileInterpolation::Linear;
  if (text == "lower") return QuantileInterpolation::Lower;
  if (text == "higher") return QuantileInterpolation::Higher;
  if (text == "nearest") return QuantileInterpolation::Nearest;
  if (text == "midpoint") return QuantileInterpolation::Midpoint;
  return std::nullopt;
}

// The interpolation function between two neighbours at fraction t.
using QuantileLerp = double (*)(double a, double b, double t);
// lerp_f64 with the difference taken in 32-bit floats, for Float64 columns built from
// float32 data.
double lerp_f32_diff(double a, double b, double t);

// Quantile of n >= 1 floats without NaN, by selecting the upper order statistic; reorders
// the values.
double quantile_f64_select(std::span<double> values, QuantileInterpolation method, QuantileLerp lerp, double q);
// The same over values sorted ascending.
double sorted_quantile_interp(std::span<const double> sorted, QuantileInterpolation method, QuantileLerp lerp,
                              double q);
// Quantile of n >= 1 integers: Int64 for lower/higher/nearest, Float64 for linear/midpoint.
// Reorders the values.
types::Scalar quantile_i64_select(std::span<std::int64_t> values, QuantileInterpolation method, double q);
// Quantile of n >= 1 timedelta nanoseconds as a Timedelta64 (a fractional result truncated
// toward zero, a non-finite one NaT). Reorders the values.
types::Scalar quantile_timedelta_select(std::span<std::int64_t> values, QuantileInterpolation method, double q);

// The numbers of a typed Bool, Int64 or Float64 column as floats in row order, masked rows
// and NaN left out, as the Scalar reading gives them; none for other dtypes and for
// backings without a typed view (nullable kinds among them). negative_zero tells whether
// a -0.0 is among them.
struct PresentNumbers {
  std::vector<double> values;
  bool negative_zero = false;
};
std::optional<PresentNumbers> present_numbers(const columnar::Column& column);

// The order statistics at ranks upper - 1 and upper (from 0; below = at when upper is 0)
// of n > upper floats with no NaN, by selection; reorders the values. With a -0.0 among
// them the sign of a zero answer is not fixed.
struct OrderStatPair {
  double below;
  double at;
};
OrderStatPair order_stat_pair(std::span<double> values, std::size_t upper);

// The cells of a typed Bool, Int64 or Float64 column read in place, for large columns
// whose order statistics need no copy of the values. One span is set.
struct NumberCells {
  std::span<const double> f64;
  std::span<const std::int64_t> i64;
  std::span<const std::uint8_t> flags;
  std::vector<std::uint64_t> words;  // validity bits; empty when every row is valid
  std::size_t rows = 0;
};
// None where present_numbers gives none, and for columns too short to pay for the radix
// count.
std::optional<NumberCells> large_number_cells(const columnar::Column& column);

// Mean and sample standard deviation of the present numbers (count of them >= 1), the sum
// from -0.0 and the squared deviations both taken in row order.
std::pair<double, double> in_order_mean_std(const NumberCells& cells, std::size_t count);

// Counts of the present numbers (valid, not NaN) by the leading bits of their order key.
struct RadixCounts {
  std::vector<std::uint64_t> before;  // values in the buckets below each bucket; last = count
  std::uint64_t count = 0;
  bool negative_zero = false;
};
RadixCounts radix_counts(const NumberCells& cells);
// The order statistics at ranks upper - 1 and upper of the present numbers, which hold no
// -0.0; upper < counts.count. Only the values in the buckets of the two ranks are gathered
// (in chunk order, on several workers) and selected among.
OrderStatPair order_stat_pair(const NumberCells& cells, const RadixCounts& counts, std::size_t upper);
// order_stat_pair at several ranks with one pass over the cells.
std::vector<OrderStatPair> order_stat_pairs(const NumberCells& cells, const RadixCounts& counts,
                                            std::span<const std::size_t> uppers);
// Quantiles at each q, as quantile_of_cells gives them, with one pass over the cells.
std::vector<double> quantiles_of_cells(const NumberCells& cells, const RadixCounts& counts,
                                       QuantileInterpolation method, QuantileLerp lerp, std::span<const double> qs);
// Quantile at q of the present numbers, as quantile_f64_row_order gives it; the counts
// must show values and no -0.0.
double quantile_of_cells(const NumberCells& cells, const RadixCounts& counts, QuantileInterpolation method,
                         QuantileLerp lerp, double q);

// Quantile of n >= 1 floats in row order, equal to sorted_quantile_interp over their stable
// ascending sort. Selects when no -0.0 is present (equal values are then the same bits);
// otherwise sorts, so the sign of a zero follows the row order. Reorders the values, and
// the buffer may serve several q in turn.
double quantile_f64_row_order(PresentNumbers& numbers, QuantileInterpolation method, QuantileLerp lerp, double q);

// Median of n >= 1 floats without NaN by selection; even n gives (lower + upper) * 0.5.
// Reorders the values.
double median_f64_select(std::span<double> values);
// Ascending sort with no stability promise (the median paths).
void sort_f64_unstable(std::span<double> values);

// True when every value is missing or a Timedelta64 (an empty slice included).
bool all_missing_or_timedelta(std::span<const types::Scalar> values);

std::optional<std::int64_t> i64_slice_max(std::span<const std::int64_t> values);
std::optional<std::int64_t> i64_slice_min(std::span<const std::int64_t> values);

// The extreme of a datetime Series as it is shown: missing kinds become NaT, a timedelta
// payload becomes a datetime with the same nanoseconds.
types::Scalar datetime_extreme_result(const types::Scalar& extreme);

// Mean and sample standard deviation (ddof 1) of values, with count the caller's float n.
std::pair<double, double> mean_and_sample_std(std::span<const double> values, double count);

// "idxmax of empty or all-null series" / "idxmin of empty or all-null series".
FrameError idxmax_empty_error();
FrameError idxmin_empty_error();

}  // namespace qv::frame
