// The percentiles of describe's quantile rows and their row labels, shared by every
// describe so the same percentile always gets the same label.
#pragma once

#include <string>
#include <vector>

namespace qv::frame {

// The given fractions, each once, plus 0.5 when absent, sorted ascending. Refusals
// (CompatibilityRejected), decided by the first offending value in input order:
// "describe: percentiles should all be in the interval [0, 1]" (NaN and infinities too),
// then "describe: percentiles cannot contain duplicates" (-0.0 equals 0.0).
std::vector<double> check_percentiles(const std::vector<double>& percentiles);

// "25%" for 0.25, "12.5%" for 0.125: whole percents without decimals, else one decimal
// between 0.1 and 99.9 percent and two outside, trailing zeros dropped.
std::string percentile_label(double percentile);

}  // namespace qv::frame
