// DataFrame.describe: the dtype selectors, the choice of columns and of the layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "types/dtype.h"

namespace qv::py {

namespace nb = nanobind;

// `include` / `exclude` as normalised selector texts: None or absent give none; a list or
// tuple gives its items; any other object is one selector.
std::vector<std::string> parse_dtype_selectors(nb::handle value);
// Whether a column of `dtype` answers to a normalised selector text.
bool describe_selector_matches(const types::DType& dtype, std::string_view selector);

// DataFrame.describe(percentiles=None, include=None, exclude=None).
nb::object frame_describe_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
