// Series.describe and the `percentiles` argument the describe methods share.
#pragma once

#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// None or absent give nothing; a text is refused before it is read as a sequence; any
// failure is the TypeError naming `percentiles`.
std::optional<std::vector<double>> read_describe_percentiles(nb::handle value);

// Series.describe(percentiles=None, include=None, exclude=None).
nb::object series_describe_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
