#include <nanobind/nanobind.h>

#include "python/args/arg_checks.h"

namespace qv::py {

namespace nb = nanobind;

nb::object lreshape_function(nb::handle, nb::handle) { raise_not_supported("lreshape()"); }

}  // namespace qv::py
