// Series.round: the engine's rounding, with the nullable dtypes kept.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Values rounded half to even at `decimals` places; nullable Int64 / Float64 values stay
// in their dtype.
frame::Series series_round_py(const frame::Series& self, std::int32_t decimals);

// A decimals argument as a signed 32-bit count: ints and objects with __index__; anything
// else is the argument error naming `name`.
std::int32_t decimals_arg(nb::handle value, const char* name);

}  // namespace qv::py
