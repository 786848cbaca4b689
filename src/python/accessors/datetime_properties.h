// DatetimeProperties: the `dt` accessor of a Series of instants or durations.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// Its methods, defined by the class builder.
void define_datetime_properties(nb::class_<PyDatetimeProperties>& cls);

}  // namespace qv::py
