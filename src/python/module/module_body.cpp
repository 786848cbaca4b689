#include "python/module/combine_functions.h"
#include "python/module/module_body.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Python.h>
#include <fmt/format.h>

#include "python/module/class_ids.h"
#include "python/module/embedded_modules.h"
#include "python/module/module_add.h"
#include "python/options/options.h"
#include "python/errors/py_errors.h"
#include "python/module/restore.h"
#include "python/args/signature.h"
#include "python/module/singletons.h"
#include "python/module/submodules.h"
#include "python/readers/reader_functions.h"
#include "types/host_object.h"

namespace qv::py {

namespace {

constexpr const char* kVersion = "0.5.0";

// The classes the module itself holds, in the order they are added (NA and NaT come after
// the first block; IndexSlice after _IndexSlice; options after _OptionsWrapper).
constexpr std::array kFirstClasses = {
    ClassId::Series, ClassId::DataFrame, ClassId::TextFileReader, ClassId::PlotResult,
    ClassId::PlotAccessor, ClassId::DataFrameGroupBy, ClassId::SeriesGroupBy,
    ClassId::Resampler, ClassId::Styler, ClassId::Index, ClassId::IndexStringMethods,
    ClassId::IndexStrMethod, ClassId::DatetimeIndex, ClassId::TimedeltaIndex,
    ClassId::RangeIndex, ClassId::PeriodIndex, ClassId::CategoricalIndex, ClassId::MultiIndex,
    ClassId::Rolling, ClassId::GroupbyWindow, ClassId::GroupbyWindowMethod, ClassId::Expanding,
    ClassId::ExponentialMovingWindow, ClassId::SeriesILoc, ClassId::SeriesLoc,
    ClassId::SeriesIAt, ClassId::SeriesAt, ClassId::DataFrameILoc, ClassId::DataFrameLoc,
    ClassId::DataFrameIAt, ClassId::DataFrameAt, ClassId::SeriesStringMethods,
    ClassId::DatetimeProperties, ClassId::PeriodProperties, ClassId::PeriodPropertiesMethod,
    ClassId::CategoricalAccessor, ClassId::ListAccessor, ClassId::StructAccessor,
    ClassId::SparseAccessor, ClassId::Timestamp, ClassId::Timedelta, ClassId::Components,
    ClassId::Period, ClassId::NAType, ClassId::NaTType,
};
static_assert(kFirstClasses.size() == 45);

constexpr std::array kDtypeClasses = {
    ClassId::BooleanDtype, ClassId::Int8Dtype, ClassId::Int16Dtype, ClassId::Int32Dtype,
    ClassId::Int64Dtype, ClassId::UInt8Dtype, ClassId::UInt16Dtype, ClassId::UInt32Dtype,
    ClassId::UInt64Dtype, ClassId::Float32Dtype, ClassId::Float64Dtype, ClassId::StringDtype,
    ClassId::CategoricalDtype, ClassId::DatetimeTZDtype, ClassId::PeriodDtype,
    ClassId::IntervalDtype, ClassId::SparseDtype, ClassId::ArrowDtype,
};
static_assert(kDtypeClasses.size() == 18);

constexpr std::array kLaterClasses = {
    ClassId::Grouper, ClassId::Flags, ClassId::ExcelFile, ClassId::ExcelWriter, ClassId::HDFStore,
    ClassId::Interval, ClassId::IntervalIndex, ClassId::Categorical, ClassId::DateOffset,
    ClassId::OptionContext, ClassId::OptionsWrapper,
};

// Unpickling calls quorvin._restore(kind, payload).
PyObject* restore_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  return function_entry([&] {
    static const Signature sig("_restore", {pos_required("kind"), pos_required("payload")});
    BoundArgs a = sig.bind(args, kwargs);
    return restore_object(a[0], a[1]);
  });
}
PyMethodDef kRestoreRecord = {
    "_restore", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&restore_entry)),
    METH_VARARGS | METH_KEYWORDS,
    "_restore(kind, payload)\n--\n\nRebuilds a pickled object of the module."};

// The module functions that exist, in the module's order: _restore, then the option
// functions (get_option … option_context, and set_eng_float_format last).
void add_module_functions(nb::handle module) {
  add_function(module, kRestoreRecord);
  for (const PyMethodDef& record : option_function_defs()) add_function(module, record);
  for (auto defs : {merge_function_defs(), concat_function_defs(), pivot_function_defs(), reshape_function_defs(),
                    long_function_defs(), csv_reader_function_defs(), json_reader_function_defs(),
                    record_reader_function_defs(), format_reader_function_defs(), other_reader_function_defs()})
    for (const PyMethodDef& record : defs) add_function(module, record);
}

}  // namespace

void module_exec(nb::handle module) {
  types::set_host_flag();
  module_add(module, "__version__", nb::str(kVersion));

  for (ClassId id : kFirstClasses) add_class(module, id);
  module_add(module, "NA", na_singleton());
  module_add(module, "NaT", nat_singleton());
  for (ClassId id : kDtypeClasses) add_class(module, id);
  add_class(module, ClassId::IndexSliceType);
  add_index_slice(module, "IndexSlice");
  for (ClassId id : kLaterClasses) add_class(module, id);
  add_options_object(module, "options", std::string());

  nb::object collections = nb::module_::import_("collections");
  nb::list fields;
  fields.append("column");
  fields.append("aggfunc");
  // Named after the module, not the import machinery that runs this, so instances pickle.
  module_add(module, "NamedAgg", collections.attr("namedtuple")("NamedAgg", fields, nb::arg("module") = "quorvin"));

  add_module_functions(module);
  add_submodules(module);

  module_add(module, "dizuro", module);
  module_add(module, "annotations", nb::module_::import_("__future__").attr("annotations"));
  assign_submodule_class_modules(module);
  add_embedded_module_access(module);
}

void assign_submodule_class_modules(nb::handle module) {
  std::vector<nb::object> namespaces;
  namespaces.push_back(nb::borrow(PyModule_GetDict(module.ptr())));

  nb::object modules = nb::module_::import_("sys").attr("modules");
  nb::object items = modules.attr("items")();
  for (nb::handle item : items) {
    nb::handle key = item[0];
    nb::object value = item[1];
    if (!PyUnicode_Check(key.ptr())) {
      raise_type_error(fmt::format("'{}' object is not an instance of 'str'",
                                   Py_TYPE(key.ptr())->tp_name));
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key.ptr(), &size);
    if (!text) throw nb::python_error();
    std::string_view name(text, static_cast<std::size_t>(size));
    if (name.starts_with("quorvin.") && PyModule_Check(value.ptr())) {
      namespaces.push_back(nb::borrow(PyModule_GetDict(value.ptr())));
    }
  }

  for (const nb::object& ns : namespaces) {
    // A snapshot of the values: setting attributes below runs Python code.
    nb::object values = nb::steal(PyDict_Values(ns.ptr()));
    if (!values.is_valid()) throw nb::python_error();
    for (nb::handle value : values) {
      if (!PyType_Check(value.ptr())) continue;
      auto* type = reinterpret_cast<PyTypeObject*>(value.ptr());
      const unsigned long flags = PyType_GetFlags(type);
      const bool heap = (flags & Py_TPFLAGS_HEAPTYPE) != 0;
      nb::object module_name = nb::steal(PyObject_GetAttrString(value.ptr(), "__module__"));
      if (!module_name.is_valid()) throw nb::python_error();
      if (!PyUnicode_Check(module_name.ptr())) {
        raise_type_error(fmt::format("'{}' object is not an instance of 'str'",
                                     Py_TYPE(module_name.ptr())->tp_name));
      }
      const char* mod = PyUnicode_AsUTF8(module_name.ptr());
      if (!mod) throw nb::python_error();
      std::string_view mod_name(mod);
      const char* target = nullptr;
      if (heap && mod_name == "errors") {
        target = "quorvin.errors";
      } else if (heap && (mod_name == "quorvin" || mod_name == "builtins")) {
        target = "quorvin";
      }
      if (!target) continue;
      if (PyObject_SetAttrString(value.ptr(), "__module__", nb::str(target).ptr()) != 0) {
        throw nb::python_error();
      }
      // Setting __name__ again makes the internal name the bare class name.
      nb::object own_name = nb::steal(PyObject_GetAttrString(value.ptr(), "__name__"));
      if (!own_name.is_valid()) throw nb::python_error();
      if (PyObject_SetAttrString(value.ptr(), "__name__", own_name.ptr()) != 0) {
        throw nb::python_error();
      }
    }
  }
}

}  // namespace qv::py
