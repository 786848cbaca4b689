// DataFrame.count and DataFrame.nunique: the axis, the typed empty answers of frames
// without columns or rows, and the engine counts.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// `axis`: invalid when not given; None is refused like any other unknown axis.
nb::object frame_count(const frame::DataFrame& frame, nb::handle axis, bool numeric_only);
nb::object frame_nunique_py(const frame::DataFrame& frame, nb::handle axis, bool dropna);

}  // namespace qv::py
