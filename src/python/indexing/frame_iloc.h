// Reading a frame by position: df.iloc[key].
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// A new DataFrame, Series or cell value; `owner` is what callable keys are called with.
nb::object frame_iloc_getitem(const frame::DataFrame& frame, nb::handle owner, nb::handle key);

}  // namespace qv::py
