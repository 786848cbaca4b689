// The two modules written in Python and carried as source text: compiled and executed at
// first use, once per process, and registered in sys.modules.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// quorvin._frozen_list.FrozenList; throws nb::python_error with the build's error.
nb::object frozen_list_class();
// The module quorvin._python_engine (its evaluate(expr, frame, local_values, undefined)).
nb::object python_engine_module();
// Makes both modules reachable as attributes of the module (quorvin._python_engine …).
void add_embedded_module_access(nb::handle module);

}  // namespace qv::py
