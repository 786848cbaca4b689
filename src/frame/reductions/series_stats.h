// Scalar reductions of one Series: sums, products, means, medians, extremes, moments and
// distinct counts, with the no-skip forms that answer the missing value of the series'
// kind as soon as one value is missing. Numeric series run on the typed column kernels.
#pragma once

#include <cstdint>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Sum of the present values: floats by compensated summation, texts concatenated, Int64 0
// for no value. Datetimes and other non-numeric kinds are refused.
types::Scalar series_sum(const Series& series);
// Without skipna a missing value gives NaT for durations and NaN otherwise.
types::Scalar series_sum_noskip(const Series& series, bool skipna);
types::Scalar series_prod(const Series& series);
types::Scalar series_prod_noskip(const Series& series, bool skipna);
// Bools and integers as floats; durations and instants keep their kind.
types::Scalar series_mean(const Series& series);
types::Scalar series_mean_noskip(const Series& series, bool skipna);
types::Scalar series_median(const Series& series);
types::Scalar series_median_noskip(const Series& series, bool skipna);
// NaN and NaT skipped; texts by text order, categories by code; NaN (NaT for temporal
// kinds) when nothing is present. The first of equal values wins.
types::Scalar series_max(const Series& series);
types::Scalar series_min(const Series& series);
types::Scalar series_max_noskip(const Series& series, bool skipna);
types::Scalar series_min_noskip(const Series& series, bool skipna);
// Bias-corrected skewness (NaN below three values); non-numeric kinds are refused.
double series_skew(const Series& series);
// Bias-corrected excess kurtosis (NaN below four values, 0 for no spread); never fails.
double series_kurt(const Series& series);
// Distinct values; missing values count as one value when dropna is false.
std::uint64_t series_nunique(const Series& series, bool dropna);

}  // namespace qv::frame
