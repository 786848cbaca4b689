// The error rule and the numpy fall-back of transform with a function name.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// The pending Python error of a transform function: a TypeError is kept as it is; any
// other error is replaced by ValueError "Transform function failed". Returns the error to
// throw.
nb::python_error transform_error_to_pyerr();
// numpy's function of that name called with (obj, *args, **kwargs); AttributeError
// "'{}' is not a valid function for '{}' object" when numpy has no callable of the name.
nb::object transform_numpy_fallback(nb::handle obj, std::string_view name, nb::handle args, nb::handle kwargs,
                                    std::string_view type_name);

}  // namespace qv::py
