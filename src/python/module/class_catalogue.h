// The builders of the catalogue's type objects. type_objects.cpp runs each at most once per
// successful build; a builder asks for its base's type object before it defines its class.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_ids.h"
#include "python/module/objects.h"
#include "python/module/type_objects.h"

namespace qv::py::catalogue {

namespace nb = nanobind;

// Group builders: each handles the classes of its group and returns a new type object.
nb::handle build_core_class(ClassId id);      // Series .. Flags, the indexers, _IndexSlice
nb::handle build_scalar_class(ClassId id);    // Timestamp .. NaTType
nb::handle build_dtype_class(ClassId id);     // BooleanDtype .. ArrowDtype
nb::handle build_array_class(ClassId id);     // Categorical, ExtensionArray and its nine kinds
nb::handle build_accessor_class(ClassId id);  // the accessors and PlotResult
nb::handle build_other_class(ClassId id);     // grouping, windows, io, display

// Step after the cell holds the type: sets the class attributes whose values are instances
// of the class itself (Timestamp.max and the like); nothing for the other classes.
void store_class_attributes(ClassId id, nb::handle type);

// Last step of every nanobind builder: a final class refuses Python subclasses with the
// interpreter's own "not an acceptable base type", and a class that defined neither
// __init__ nor __new__ cannot be instantiated (calling it raises TypeError).
nb::handle finish_class(nb::handle type, bool subclassable);

// Starts a class in its hidden scope with its doc (none: __doc__ is None) and, unless
// subclassable, nanobind's final flag. The bases' type objects are built first. The builder
// defines the class's items on the result and ends with finish_class.
template <class T, class... Base>
nb::class_<T, Base...> start_class(ClassId id, bool module_quorvin, bool subclassable,
                                   const char* doc = nullptr) {
  (type_object(class_id_of<Base>), ...);
  const char* name = class_python_name(id).data();  // the names are literals
  nb::handle scope = class_scope(module_quorvin);
  if (subclassable)
    return doc ? nb::class_<T, Base...>(scope, name, doc) : nb::class_<T, Base...>(scope, name);
  return doc ? nb::class_<T, Base...>(scope, name, doc, nb::is_final())
             : nb::class_<T, Base...>(scope, name, nb::is_final());
}

// The doc of a class with a constructor: its text signature, "--" and an empty line.
#define QV_SIGNATURE_DOC(sig) sig "\n--\n\n"

}  // namespace qv::py::catalogue
