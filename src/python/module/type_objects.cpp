// Process-wide type-object cells: each class is built at its first request and kept for the
// rest of the process, so every module object (a re-import too) sees the same classes.
#include "python/module/type_objects.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "python/module/class_catalogue.h"
#include "types/error.h"

namespace qv::py {

namespace {

constexpr std::array<std::string_view, kClassCount> kNames = {
    // core
    "Series", "DataFrame", "Index", "RangeIndex", "MultiIndex", "DatetimeIndex",
    "TimedeltaIndex", "PeriodIndex", "CategoricalIndex", "IntervalIndex",
    // owner-linked classes bear their base's name
    "Index", "RangeIndex", "DatetimeIndex", "TimedeltaIndex", "Flags",
    // indexing
    "_SeriesLoc", "_SeriesILoc", "_SeriesAt", "_SeriesIAt", "_DataFrameLoc", "_DataFrameILoc",
    "_DataFrameAt", "_DataFrameIAt", "_IndexSlice",
    // scalar
    "Timestamp", "Timedelta", "Components", "Period", "Interval", "DateOffset", "NAType",
    "NaTType",
    // dtype
    "BooleanDtype", "Int8Dtype", "Int16Dtype", "Int32Dtype", "Int64Dtype", "UInt8Dtype",
    "UInt16Dtype", "UInt32Dtype", "UInt64Dtype", "Float32Dtype", "Float64Dtype", "StringDtype",
    "CategoricalDtype", "DatetimeTZDtype", "PeriodDtype", "IntervalDtype", "SparseDtype",
    "ArrowDtype",
    // array
    "Categorical", "ExtensionArray", "BooleanArray", "IntegerArray", "FloatingArray",
    "StringArray", "DatetimeArray", "TimedeltaArray", "PeriodArray", "IntervalArray",
    "NumpyExtensionArray",
    // accessor
    "SeriesStringMethods", "IndexStringMethods", "IndexStrMethod", "DatetimeProperties",
    "PeriodProperties", "PeriodPropertiesMethod", "CategoricalAccessor", "ListAccessor",
    "StructAccessor", "SparseAccessor", "PlotAccessor", "PlotResult",
    // grouping, window
    "DataFrameGroupBy", "SeriesGroupBy", "Grouper", "PrettyDict", "Rolling", "Window",
    "Expanding", "ExponentialMovingWindow", "GroupbyWindow", "GroupbyWindowMethod", "Resampler",
    // io, display
    "TextFileReader", "ExcelFile", "ExcelWriter", "HDFStore", "Styler",
    // options
    "_OptionContext", "_OptionsWrapper",
};

enum class CellState : std::uint8_t { empty, building, built };

// One strong reference per class, never released. Every access holds the interpreter lock.
struct TypeObjectCell {
  PyObject* type = nullptr;
  CellState state = CellState::empty;
  bool attributes_stored = false;
};
std::array<TypeObjectCell, kClassCount> g_cells;

nb::handle dispatch_build(ClassId id) {
  using catalogue::build_accessor_class;
  using catalogue::build_array_class;
  using catalogue::build_core_class;
  using catalogue::build_dtype_class;
  using catalogue::build_other_class;
  using catalogue::build_scalar_class;
  auto at = [id](ClassId lo, ClassId hi) { return id >= lo && id <= hi; };
  if (at(ClassId::Series, ClassId::IndexSliceType)) return build_core_class(id);
  if (at(ClassId::Timestamp, ClassId::NaTType)) return build_scalar_class(id);
  if (at(ClassId::BooleanDtype, ClassId::ArrowDtype)) return build_dtype_class(id);
  if (at(ClassId::Categorical, ClassId::NumpyExtensionArray)) return build_array_class(id);
  if (at(ClassId::SeriesStringMethods, ClassId::PlotResult)) return build_accessor_class(id);
  // The option classes are built with the option registry; they end like every other.
  if (id == ClassId::OptionContext)
    return catalogue::finish_class(build_option_context_type(), false);
  if (id == ClassId::OptionsWrapper)
    return catalogue::finish_class(build_options_wrapper_type(), false);
  return build_other_class(id);
}

// The class attributes (Timestamp.max and the like) are instances of the class itself, so
// they are stored after the cell holds the type; a request made while storing them gets the
// type at once.
void store_attributes(ClassId id, TypeObjectCell& cell) {
  if (cell.attributes_stored) return;
  cell.attributes_stored = true;
  try {
    catalogue::store_class_attributes(id, nb::handle(cell.type));
  } catch (nb::python_error& e) {
    cell.attributes_stored = false;
    e.restore();
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb) PyException_SetTraceback(value, tb);
    std::string msg = fmt::format("An error occurred while initializing `{}.__dict__`",
                                  class_python_name(id));
    PyErr_SetString(PyExc_RuntimeError, msg.c_str());
    PyObject *t2 = nullptr, *v2 = nullptr, *tb2 = nullptr;
    PyErr_Fetch(&t2, &v2, &tb2);
    PyErr_NormalizeException(&t2, &v2, &tb2);
    PyException_SetCause(v2, value);  // steals value
    PyException_SetContext(v2, Py_NewRef(value));
    PyErr_Restore(t2, v2, tb2);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    throw nb::python_error();
  }
}

}  // namespace

std::string_view class_python_name(ClassId id) { return kNames[static_cast<std::size_t>(id)]; }

nb::handle get_type_object(ClassId id) {
  TypeObjectCell& cell = g_cells[static_cast<std::size_t>(id)];
  if (cell.state == CellState::built) [[likely]] {
    store_attributes(id, cell);
    return cell.type;
  }
  QV_CHECK(cell.state == CellState::empty,
           fmt::format("type object for `{}` requested while it is being built",
                       class_python_name(id)));
  cell.state = CellState::building;
  nb::handle built;
  try {
    built = dispatch_build(id);
  } catch (...) {
    cell.state = CellState::empty;  // a failed build leaves the cell empty for the next try
    throw;
  }
  QV_CHECK(built.is_valid() && PyType_Check(built.ptr()),
           fmt::format("the builder of `{}` returned no type", class_python_name(id)));
  cell.type = Py_NewRef(built.ptr());
  cell.state = CellState::built;
  store_attributes(id, cell);
  return cell.type;
}

nb::handle type_object(ClassId id) {
  const TypeObjectCell& cell = g_cells[static_cast<std::size_t>(id)];
  if (cell.state == CellState::built && cell.attributes_stored) [[likely]] return cell.type;
  try {
    return get_type_object(id);
  } catch (nb::python_error& e) {
    e.restore();
    PyErr_WriteUnraisable(nullptr);
  }
  QV_PANIC(fmt::format("failed to create type object for `{}`", class_python_name(id)));
}

nb::handle class_scope(bool module_quorvin) {
  // Plain module objects that no one imports: nanobind reads their __name__ for the
  // initial __module__ and stores each class on them, where two "Index" classes may
  // replace each other without anyone seeing it.
  static PyObject* quorvin_scope = nullptr;
  static PyObject* builtins_scope = nullptr;
  PyObject*& scope = module_quorvin ? quorvin_scope : builtins_scope;
  if (!scope) {
    scope = PyModule_New(module_quorvin ? "quorvin" : "builtins");
    if (!scope) throw nb::python_error();
  }
  return scope;
}

bool is_instance_of(nb::handle obj, ClassId id) {
  auto* cls = reinterpret_cast<PyTypeObject*>(type_object(id).ptr());
  PyTypeObject* t = Py_TYPE(obj.ptr());
  return t == cls || PyType_IsSubtype(t, cls);
}

}  // namespace qv::py
