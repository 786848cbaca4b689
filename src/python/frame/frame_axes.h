// The bodies of the `index` and `columns` setters, shared with set_axis: each gives the
// frame with the new axis or raises, never touching the frame it was given.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

frame::DataFrame set_frame_row_axis(const frame::DataFrame& frame, nb::handle value);
frame::DataFrame set_frame_column_axis(const frame::DataFrame& frame, nb::handle value);

}  // namespace qv::py
