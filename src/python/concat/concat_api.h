// The concatenation services of the Python layer: the one concatenation operation
// every caller uses, and the reading of a `names` argument.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/label_name.h"

namespace qv::py {

namespace nb = nanobind;

// Concatenation with the kept dtypes (categoricals, bool beside numbers, mixed zones,
// categorical row indexes). A null `axis`, `keys` or `kwargs` handle means not given;
// the core removes the keywords it consumes from `kwargs`. Raises nb::python_error.
nb::object concat_kept_dtypes(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index,
                              nb::handle keys, bool sort, nb::handle kwargs);

// None gives no names (nullopt); a str one name; any other iterable one name per item
// (None items unnamed). Raises nb::python_error.
std::optional<std::vector<std::optional<index::LabelName>>> py_to_level_names(nb::handle names);

}  // namespace qv::py
