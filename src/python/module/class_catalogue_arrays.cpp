// Builders of Categorical, ExtensionArray and the nine array classes that extend it. Each
// builder is where its class's methods, properties and slots are defined.
#include <fmt/format.h>

#include "python/module/class_catalogue.h"
#include "python/series/array_shape_members.h"
#include "types/error.h"

namespace qv::py::catalogue {

namespace {

nb::handle build_categorical() {
  auto cls = start_class<PyCategorical>(
      ClassId::Categorical, false, false,
      QV_SIGNATURE_DOC("Categorical(values, categories=None, ordered=None)"));
  define_categorical_shape_members(cls);
  return finish_class(cls, false);
}

nb::handle build_extension_array() {
  // No constructor, yet Python code may derive its own array classes from it.
  auto cls = start_class<PyExtensionArray>(ClassId::ExtensionArray, false, true);
  define_extension_array_shape_members(cls);
  return finish_class(cls, true);
}

template <class T>
nb::handle build_array_kind(ClassId id) {
  auto cls = start_class<T, PyExtensionArray>(id, false, false);
  return finish_class(cls, false);
}

}  // namespace

nb::handle build_array_class(ClassId id) {
  switch (id) {
    case ClassId::Categorical: return build_categorical();
    case ClassId::ExtensionArray: return build_extension_array();
    case ClassId::BooleanArray: return build_array_kind<PyBooleanArray>(id);
    case ClassId::IntegerArray: return build_array_kind<PyIntegerArray>(id);
    case ClassId::FloatingArray: return build_array_kind<PyFloatingArray>(id);
    case ClassId::StringArray: return build_array_kind<PyStringArray>(id);
    case ClassId::DatetimeArray: return build_array_kind<PyDatetimeArray>(id);
    case ClassId::TimedeltaArray: return build_array_kind<PyTimedeltaArray>(id);
    case ClassId::PeriodArray: return build_array_kind<PyPeriodArray>(id);
    case ClassId::IntervalArray: return build_array_kind<PyIntervalArray>(id);
    case ClassId::NumpyExtensionArray: return build_array_kind<PyNumpyExtensionArray>(id);
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not an array class", class_python_name(id)));
}

}  // namespace qv::py::catalogue
