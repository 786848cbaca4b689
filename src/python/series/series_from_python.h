// An engine Series from any Python data, as the Series constructor makes one.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// `index` and `name` may be invalid handles or None (not given). A Series keeps its row
// index and name; other data is labelled 0, 1, .... Raises the conversion's Python error.
frame::Series series_from_python_data(nb::handle data, nb::handle index, nb::handle name);

}  // namespace qv::py
