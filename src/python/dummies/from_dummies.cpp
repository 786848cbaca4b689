#include <nanobind/nanobind.h>

#include "python/args/arg_checks.h"

namespace qv::py {

namespace nb = nanobind;

nb::object from_dummies_function(nb::handle, nb::handle) { raise_not_supported("from_dummies()"); }

}  // namespace qv::py
