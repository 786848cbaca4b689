// numpy's ufunc protocol of DataFrame.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// numpy's __array_ufunc__ for a DataFrame `self`.
nb::object ndframe_array_ufunc(nb::handle self, nb::handle ufunc, std::string_view method, nb::handle inputs,
                               nb::handle kwargs);

}  // namespace qv::py
