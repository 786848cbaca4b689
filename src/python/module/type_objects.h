// Process-wide type objects of the native classes: built once at first request, shared by
// every module object (a re-import gets the same classes).
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_ids.h"

namespace qv::py {

namespace nb = nanobind;

// Fallible access: the type object, building it on first use; a failed build throws
// nb::python_error with the interpreter's error (the module body returns it).
nb::handle get_type_object(ClassId id);

// Infallible access for type checks and object creation: a failed build is reported as
// unraisable and becomes a panic naming the class.
nb::handle type_object(ClassId id);

// Where a builder creates its class: the hidden scope whose __name__ gives the class's
// initial __module__ ("quorvin" for the classes that name it, else "builtins"). The scope is
// never a module users see, so two classes named "Index" never replace each other there.
nb::handle class_scope(bool module_quorvin);

// The builders of the option classes live with the option registry.
nb::handle build_option_context_type();
nb::handle build_options_wrapper_type();

// True when `obj`'s type is the class or derives from it (base classes only; no
// metaclass instance-check hook takes part).
bool is_instance_of(nb::handle obj, ClassId id);

}  // namespace qv::py
