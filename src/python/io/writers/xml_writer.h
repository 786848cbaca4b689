// DataFrame.to_xml: the pretty-printed element form, built in memory.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// Binds and checks the to_xml arguments, renders the document and stores it; returns the
// text when the target is None.
nb::object frame_to_xml(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs);

}  // namespace qv::py
