// The submodule tree of the module (testing, errors, api, offsets, tseries, plotting, arrays,
// io, core, compat, util): new module objects for every module object, registered in
// sys.modules under their dotted keys.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

// Builds, attaches and registers every submodule in its fixed order.
void add_submodules(nanobind::handle module);

}  // namespace qv::py
