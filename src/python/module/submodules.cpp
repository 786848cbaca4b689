#include "python/module/submodules.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <Python.h>

#include "python/module/class_ids.h"
#include "python/module/class_objects.h"
#include "python/module/module_add.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {

// A plain new module object named by its short name, never its dotted path.
nb::object new_submodule(const char* short_name) {
  PyObject* m = PyModule_New(short_name);
  if (!m) throw nb::python_error();
  return nb::steal(m);
}

// The text after the last "." of the child's __name__ (the whole name when it has none).
std::string short_name_of(nb::handle child) {
  nb::object name = nb::steal(PyObject_GetAttrString(child.ptr(), "__name__"));
  if (!name.is_valid()) throw nb::python_error();
  if (!PyUnicode_Check(name.ptr())) {
    raise_type_error("'__name__' of a submodule is not an instance of 'str'");
  }
  const char* text = PyUnicode_AsUTF8(name.ptr());
  if (!text) throw nb::python_error();
  std::string_view full(text);
  const std::size_t dot = full.rfind('.');
  return std::string(dot == std::string_view::npos ? full : full.substr(dot + 1));
}

void attach(nb::handle parent, nb::handle child) {
  module_add(parent, short_name_of(child), child);
}

// Children of tseries, io, io.formats and core are listed twice in their parent's __all__.
void attach_twice(nb::handle parent, nb::handle child) {
  const std::string name = short_name_of(child);
  module_add(parent, name, child);
  module_add(parent, name, child);
}

// sys.modules is read afresh each time: a replaced mapping gets the entry.
void register_as(const char* key, nb::handle child) {
  nb::object modules = nb::module_::import_("sys").attr("modules");
  if (PyObject_SetItem(modules.ptr(), nb::str(key).ptr(), child.ptr()) != 0) {
    throw nb::python_error();
  }
}

// A class placed in a submodule through its getter (the same process-wide object).
void add_class_object(nb::handle module, ClassId id) {
  module_add(module, class_python_name(id), class_object(id));
}

struct ErrorEntry {
  const char* name;
  ExcClass cls;
};
constexpr std::array kErrorClasses = {
    ErrorEntry{"EmptyDataError", ExcClass::EmptyDataError},
    ErrorEntry{"ParserError", ExcClass::ParserError},
    ErrorEntry{"MergeError", ExcClass::MergeError},
    ErrorEntry{"NullFrequencyError", ExcClass::NullFrequencyError},
    ErrorEntry{"OutOfBoundsDatetime", ExcClass::OutOfBoundsDatetime},
    ErrorEntry{"OutOfBoundsTimedelta", ExcClass::OutOfBoundsTimedelta},
    ErrorEntry{"DataError", ExcClass::DataError},
    ErrorEntry{"DatabaseError", ExcClass::DatabaseError},
    ErrorEntry{"DuplicateLabelError", ExcClass::DuplicateLabelError},
    ErrorEntry{"IndexingError", ExcClass::IndexingError},
    ErrorEntry{"IntCastingNaNError", ExcClass::IntCastingNaNError},
    ErrorEntry{"InvalidIndexError", ExcClass::InvalidIndexError},
    ErrorEntry{"UnsortedIndexError", ExcClass::UnsortedIndexError},
    ErrorEntry{"SettingWithCopyError", ExcClass::SettingWithCopyError},
    ErrorEntry{"SpecificationError", ExcClass::SpecificationError},
    ErrorEntry{"UndefinedVariableError", ExcClass::UndefinedVariableError},
    ErrorEntry{"UnsupportedFunctionCall", ExcClass::UnsupportedFunctionCall},
    ErrorEntry{"AbstractMethodError", ExcClass::AbstractMethodError},
    ErrorEntry{"DtypeWarning", ExcClass::DtypeWarning},
    ErrorEntry{"SettingWithCopyWarning", ExcClass::SettingWithCopyWarning},
    ErrorEntry{"PerformanceWarning", ExcClass::PerformanceWarning},
    ErrorEntry{"ParserWarning", ExcClass::ParserWarning},
    ErrorEntry{"IncompatibilityWarning", ExcClass::IncompatibilityWarning},
    ErrorEntry{"AttributeConflictWarning", ExcClass::AttributeConflictWarning},
    ErrorEntry{"CategoricalConversionWarning", ExcClass::CategoricalConversionWarning},
    ErrorEntry{"ChainedAssignmentError", ExcClass::ChainedAssignmentError},
};
static_assert(kErrorClasses.size() == 26);

struct Flag {
  const char* name;
  bool value;
};
constexpr std::array kCompatFlags = {
    Flag{"IS64", true},
    Flag{"PYPY", false},
    Flag{"is_numpy_dev", false},
    Flag{"is_platform_linux", true},
    Flag{"is_platform_windows", false},
    Flag{"is_platform_mac", false},
    Flag{"is_platform_arm", false},
    Flag{"pa_version_under10p1", false},
    Flag{"pa_version_under11p0", false},
    Flag{"pa_version_under13p0", false},
    Flag{"pa_version_under14p0", false},
    Flag{"pa_version_under14p1", false},
    Flag{"pa_version_under16p0", false},
    Flag{"pa_version_under17p0", false},
};

// The plotting defaults: one entry, both sides str.
constexpr std::array<std::pair<const char*, const char*>, 1> kDefaultPlotParams = {{
    {"xaxis.compat", "false"},
}};

// Empty children of io and core: created and attached one by one.
constexpr std::array kEmptyIoChildren = {
    "common", "feather_format", "gbq", "html", "orc", "parsers",
    "sas", "spss", "stata", "xml", "api",
};
constexpr std::array kEmptyCoreChildren = {
    "accessor", "algorithms", "api", "apply", "array_algos", "arraylike",
    "arrays", "base", "common", "computation", "config_init", "construction",
    "generic", "indexers", "indexes", "indexing", "interchange", "internals",
    "methods", "missing", "nanops", "ops", "reshape", "roperator",
    "sample", "shared_docs", "sorting", "strings", "tools", "util",
};
static_assert(kEmptyIoChildren.size() == 11 && kEmptyCoreChildren.size() == 30);

// Module functions of the submodules arrive with the subsystems that implement them; until
// then each submodule holds only its classes and constants.

void add_testing(nb::handle module) {
  nb::object testing = new_submodule("testing");
  attach(module, testing);
  register_as("quorvin.testing", testing);
}

void add_errors(nb::handle module) {
  nb::object errors = new_submodule("errors");
  for (const ErrorEntry& e : kErrorClasses) module_add(errors, e.name, exception_class(e.cls));
  attach(module, errors);
  register_as("quorvin.errors", errors);
}

void add_api(nb::handle module) {
  nb::object api = new_submodule("api");
  nb::object types = new_submodule("types");
  add_class_object(types, ClassId::CategoricalDtype);
  add_class_object(types, ClassId::DatetimeTZDtype);
  add_class_object(types, ClassId::PeriodDtype);
  add_class_object(types, ClassId::IntervalDtype);
  attach(api, types);
  nb::object extensions = new_submodule("extensions");
  add_class_object(extensions, ClassId::ExtensionArray);
  attach(api, extensions);
  register_as("quorvin.api.extensions", extensions);
  attach(module, api);
  register_as("quorvin.api", api);
  register_as("quorvin.api.types", types);
}

// Returns the offsets module: tseries holds the very same object.
nb::object add_offsets(nb::handle module) {
  nb::object offsets = new_submodule("offsets");
  add_class_object(offsets, ClassId::DateOffset);
  attach(module, offsets);
  register_as("quorvin.offsets", offsets);
  return offsets;
}

void add_tseries(nb::handle module, nb::handle offsets) {
  nb::object tseries = new_submodule("tseries");
  attach_twice(tseries, offsets);
  nb::object frequencies = new_submodule("frequencies");
  attach_twice(tseries, frequencies);
  register_as("quorvin.tseries.frequencies", frequencies);
  attach(module, tseries);
  register_as("quorvin.tseries", tseries);
  register_as("quorvin.tseries.offsets", offsets);
}

void add_plotting(nb::handle module) {
  nb::object plotting = new_submodule("plotting");
  add_class(plotting, ClassId::PlotResult);
  add_class(plotting, ClassId::PlotAccessor);
  module_add(plotting, "PlotAccessor", plot_accessor_type_object());
  nb::dict params;
  for (const auto& [key, value] : kDefaultPlotParams) params[key] = nb::str(value);
  module_add(plotting, "plot_params", params);
  attach(module, plotting);
  register_as("quorvin.plotting", plotting);
}

void add_arrays(nb::handle module) {
  nb::object arrays = new_submodule("arrays");
  for (ClassId id : {ClassId::Categorical, ClassId::BooleanArray, ClassId::DatetimeArray,
                     ClassId::FloatingArray, ClassId::IntegerArray, ClassId::IntervalArray,
                     ClassId::NumpyExtensionArray, ClassId::PeriodArray, ClassId::StringArray,
                     ClassId::TimedeltaArray}) {
    add_class_object(arrays, id);
  }
  attach(module, arrays);
  register_as("quorvin.arrays", arrays);
}

void add_io(nb::handle module) {
  nb::object io = new_submodule("io");
  nb::object formats = new_submodule("formats");
  nb::object style = new_submodule("style");
  add_class_object(style, ClassId::Styler);
  attach_twice(formats, style);
  attach_twice(io, formats);

  nb::object clipboards = new_submodule("clipboards");
  attach_twice(io, clipboards);
  nb::object excel = new_submodule("excel");
  add_class_object(excel, ClassId::ExcelFile);
  add_class_object(excel, ClassId::ExcelWriter);
  attach_twice(io, excel);
  for (const char* name : {"json", "parquet", "sql", "pickle"}) {
    attach_twice(io, new_submodule(name));
  }
  nb::object pytables = new_submodule("pytables");
  add_class_object(pytables, ClassId::HDFStore);
  attach_twice(io, pytables);

  for (const char* name : kEmptyIoChildren) attach_twice(io, new_submodule(name));
  attach(module, io);
  register_as("quorvin.io", io);
}

void add_core(nb::handle module) {
  nb::object core = new_submodule("core");
  struct Child {
    const char* name;
    std::initializer_list<ClassId> classes;
  };
  const Child filled[] = {
      {"flags", {ClassId::Flags}},
      {"frame", {ClassId::DataFrame}},
      {"series", {ClassId::Series}},
      {"groupby", {ClassId::DataFrameGroupBy, ClassId::SeriesGroupBy}},
      {"window", {ClassId::Rolling, ClassId::Expanding, ClassId::ExponentialMovingWindow}},
      {"resample", {ClassId::Resampler}},
      {"dtypes", {}},
  };
  for (const Child& c : filled) {
    nb::object child = new_submodule(c.name);
    for (ClassId id : c.classes) add_class_object(child, id);
    attach_twice(core, child);
  }
  for (const char* name : kEmptyCoreChildren) attach_twice(core, new_submodule(name));
  attach(module, core);
  register_as("quorvin.core", core);
}

void add_compat_and_util(nb::handle module) {
  nb::object compat = new_submodule("compat");
  for (const Flag& f : kCompatFlags) module_add(compat, f.name, f.value ? Py_True : Py_False);
  attach(module, compat);
  register_as("quorvin.compat", compat);

  nb::object util = new_submodule("util");
  module_add(util, "version", nb::str("0.5.0"));
  attach(module, util);
  register_as("quorvin.util", util);
}

}  // namespace

void add_submodules(nb::handle module) {
  add_testing(module);
  add_errors(module);
  add_api(module);
  nb::object offsets = add_offsets(module);
  add_tseries(module, offsets);
  add_plotting(module);
  add_arrays(module);
  add_io(module);
  add_core(module);
  add_compat_and_util(module);
}

}  // namespace qv::py
