// The exception an engine error of the correlation and covariance methods becomes.
#pragma once

#include <nanobind/nanobind.h>

#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

// A message beginning "could not convert string to float" becomes a ValueError with that
// text alone; every other error goes through engine_error_to_pyerr. Sets the Python error
// and returns it; never throws by itself.
nb::python_error groupby_error_to_pyerr(const qv::Error& e);

}  // namespace qv::py
