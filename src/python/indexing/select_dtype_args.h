// The include / exclude arguments of select_dtypes as selector texts.
#pragma once

#include <string>
#include <vector>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// One selector: a str as it is; a type by its __name__ with the numpy aliases mapped
// ("int" -> "int64", "float" -> "float64", "bool_" -> "bool", "object_" -> "object",
// "str_" -> "str", "signedinteger" -> "integer"); any other object by its str().
std::string select_dtype_name(nb::handle selector);
// Absent or None: none; a list, tuple, set or frozenset item by item; anything else one.
std::vector<std::string> select_dtype_names(nb::handle arg);

}  // namespace qv::py
