// New Python objects of the core classes, each owning a finished engine value (borrow flag
// clear, empty instance dictionary). Allocation errors are raised; the value is dropped.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

nb::object new_dataframe_object(frame::DataFrame value);
nb::object new_series_object(frame::Series value);

}  // namespace qv::py
