// DataFrame.round: one decimals count for every column, or a count per column name.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The named columns rounded to their counts; other columns unchanged.
frame::DataFrame frame_round_by_column(const frame::DataFrame& frame, const std::map<std::string, std::int32_t>& counts);

// DataFrame.round(decimals): None, an int, a dict of column -> count or a Series of counts.
frame::DataFrame frame_round_py(const frame::DataFrame& frame, nb::handle decimals);

}  // namespace qv::py
