// The module body: fills each new module object of `quorvin` with its classes, singletons,
// functions and submodules. Process-wide objects are made once and re-added to every module
// object; submodules, function objects and __all__ lists are made afresh each time.
#pragma once

#include <nanobind/nanobind.h>

namespace qv::py {

// Fills the module; raises nb::python_error at the first failing step (nothing is undone).
void module_exec(nanobind::handle module);

// Sets __module__ of the heap classes reachable from the module or from a "quorvin."
// submodule in sys.modules: "errors" -> "quorvin.errors", "quorvin"/"builtins" -> "quorvin".
void assign_submodule_class_modules(nanobind::handle module);

}  // namespace qv::py
