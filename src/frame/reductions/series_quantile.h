// The quantile of one Series' values at a fraction, under an interpolation rule.
#pragma once

#include <string_view>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// The value at fraction q of the sorted present values: "linear", "lower", "higher",
// "nearest" or "midpoint" between the two neighbours. No present value gives a missing
// value. Refusals: "quantile must be between 0 and 1, got {}" (NaN too) and the
// interpolation message.
types::Scalar series_quantile(const Series& series, std::string_view interpolation, double q);

}  // namespace qv::frame
