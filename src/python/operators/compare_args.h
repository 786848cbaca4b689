// compare of Series and DataFrame: its two argument parsers and the drivers around the
// engine comparison.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// True for side by side (absent, None, 1, "columns"), false for stacked (0, "index",
// "rows"); anything else raises ValueError "No axis named {} for object type {}".
bool parse_compare_align_axis(nb::handle align_axis, std::string_view type_name);
// ("self", "other") when absent or None; str() of items 0 and 1 of a tuple; TypeError
// for any other type.
std::pair<std::string, std::string> parse_result_names(nb::handle result_names);

// Series.compare: a DataFrame side by side (one column per result name), a Series stacked.
nb::object series_compare_driver(const frame::Series& self, const frame::Series& other, nb::handle align_axis,
                                 bool keep_shape, bool keep_equal, nb::handle result_names);
// DataFrame.compare: argument errors in the order axis, result names, engine check.
frame::DataFrame frame_compare_py(const frame::DataFrame& self, const frame::DataFrame& other, nb::handle align_axis,
                                  nb::handle result_names, bool keep_shape, bool keep_equal);

}  // namespace qv::py
