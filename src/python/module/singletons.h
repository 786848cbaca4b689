// The NA and NaT singletons: one instance each per process, made at first request and
// shared by every module object and every conversion that answers a missing value.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// A new reference to the NA singleton (an NAType instance); a failed allocation throws
// nb::python_error and the next request tries again.
nb::object na_singleton();
// The same for NaT (an NaTType instance).
nb::object nat_singleton();

}  // namespace qv::py
