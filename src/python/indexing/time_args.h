// The argument checks of at_time and between_time.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Reads `axis` (an invalid handle: not given) as parse_axis does and refuses the column
// axis: NotImplementedError "{class}.{method}(axis=1) is not supported by quorvin yet".
void reject_axis_one(nb::handle axis, std::string_view class_name, std::string_view method);

// "left", "right", "both" or "neither", exactly; else ValueError.
types::IntervalClosed parse_between_time_inclusive(std::string_view inclusive);

}  // namespace qv::py
