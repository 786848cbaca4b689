// The exception an engine error of the correlation and covariance methods becomes.
#pragma once

#include <utility>

#include <nanobind/nanobind.h>

#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

// A message beginning "could not convert string to float" becomes a ValueError with that
// text alone; every other error goes through engine_error_to_pyerr. Sets the Python error
// and returns it; never throws by itself.
nb::python_error groupby_error_to_pyerr(const qv::Error& e);

// Runs `f`, its engine errors raised as groupby_error_to_pyerr makes them.
template <class F>
decltype(auto) with_groupby_errors(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const qv::Error& e) {
    throw groupby_error_to_pyerr(e);
  }
}

}  // namespace qv::py
