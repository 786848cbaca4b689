// The `columns` argument of the file readers applied to a frame they read.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// None (or not given) keeps the frame; a sequence of texts gives those columns in that order;
// a str is refused as a lone text and other values by the argument conversion (TypeError
// naming `columns`); a name that is not a column raises the engine's column-not-found error.
frame::DataFrame select_columns_arg(const frame::DataFrame& frame, nb::handle columns);

}  // namespace qv::py
