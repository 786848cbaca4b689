// DataFrame.quantile.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// DataFrame.quantile(q=None, axis=None, numeric_only=False, interpolation="linear",
// method="single").
nb::object frame_quantile_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
