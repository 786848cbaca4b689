// A Python argument laid over the rows of the object being worked on, as an engine Series.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "index/index.h"

namespace qv::py {

namespace nb = nanobind;

// A Series argument is copied with its own index and name. An array-like becomes the values
// over the owner's labels (named after an Index or Series argument); otherwise a callable is
// called once per owner label, a list gives one value per item, and anything else is one
// value repeated on every row. A length that differs from the owner's rows, and every
// conversion error, is raised as a Python exception.
frame::Series py_to_engine_series(nb::handle obj, const index::Index& owner_index);

}  // namespace qv::py
