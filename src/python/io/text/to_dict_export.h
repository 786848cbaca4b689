// Frames and series exported as plain Python containers (to_dict and its orients).
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// One orient of DataFrame.to_dict: "dict", "list", "series", "split", "tight", "records" or
// "index"; ValueError "orient '{}' not understood" for any other text.
nb::object frame_to_dict(const frame::DataFrame& frame, std::string_view orient);
// Row label (tuples under a MultiIndex) -> value, paired up to the shorter of the two.
nb::dict series_to_dict(const frame::Series& series);

nb::object frame_to_dict_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object series_to_dict_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
