// The last step of attribute reads that looked for a column (or an index label) first.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// object.__getattribute__(obj, name) once more; an AttributeError saying "has no attribute"
// becomes "'{class_name}' object has no attribute '{name}'", other errors pass unchanged.
nb::object missing_attribute_fallback(nb::handle obj, nb::handle name, std::string_view class_name);

}  // namespace qv::py
