// The summary of one Series (describe) and its quantiles at several fractions.
#pragma once

#include <span>
#include <string_view>

#include "frame/model/series.h"

namespace qv::frame {

// A Series of statistics labelled by their names, named like the input. Categorical
// values: count, unique, top, freq over the categories. Object, text and boolean values:
// count, unique, top, freq. Datetimes and durations: count, mean, (std for durations),
// min, one row per percentile, max, as values of the Series' own kind. Everything else:
// count, mean, std, min, the percentiles, max as floats. Percentiles are checked (and 0.5
// added) only where they are used: "describe: percentiles should all be in the interval
// [0, 1]" / "describe: percentiles cannot contain duplicates".
Series series_describe(const Series& series, std::span<const double> percentiles);
// With the percentiles 0.25, 0.5, 0.75.
Series series_describe_default(const Series& series);

// series_quantile at every fraction, in the order given (repeats kept), as a Series indexed
// by the fractions and named like the input. Eight or more valid fractions over numbers
// sort the values once; otherwise the first failing fraction's refusal is raised.
Series series_quantiles(const Series& series, std::span<const double> fractions, std::string_view interpolation);

}  // namespace qv::frame
