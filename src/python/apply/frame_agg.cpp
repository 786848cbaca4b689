// The aggregation driver of DataFrame.agg and DataFrame.apply, and the result helpers of
// apply.
#include "python/apply/frame_agg.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/model/column_meta.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/groupby/grouped_ops.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_agg_local {

nb::object getattr_or_none(nb::handle obj, const char* name) {
  nb::object out = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!out.is_valid()) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
    PyErr_Clear();
  }
  return out;
}

nb::object call(nb::handle func, nb::handle args, nb::handle kwargs) {
  PyObject* kw = kwargs.is_valid() && PyDict_Check(kwargs.ptr()) && PyDict_GET_SIZE(kwargs.ptr()) > 0 ? kwargs.ptr()
                                                                                                     : nullptr;
  nb::object out = nb::steal(PyObject_Call(func.ptr(), args.ptr(), kw));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

nb::tuple as_tuple(nb::handle args) {
  if (args.is_valid() && PyTuple_Check(args.ptr())) return nb::borrow<nb::tuple>(args);
  return nb::steal<nb::tuple>(PyTuple_New(0));
}

nb::dict kwargs_copy(nb::handle kwargs) {
  nb::dict out;
  if (kwargs.is_valid() && PyDict_Check(kwargs.ptr())) {
    if (PyDict_Update(out.ptr(), kwargs.ptr()) != 0) throw nb::python_error();
  }
  return out;
}

// A method name on the frame, else a numpy function of that name called with the frame.
nb::object agg_by_name(nb::handle target, const std::string& name, int axis, nb::handle args, nb::handle kwargs,
                       std::string_view owner) {
  nb::object attr = getattr_or_none(target, name.c_str());
  if (attr.is_valid()) {
    if (!PyCallable_Check(attr.ptr())) return attr;
    nb::dict kw = kwargs_copy(kwargs);
    if (axis == 1) kw["axis"] = 1;
    return call(attr, as_tuple(args), kw);
  }
  nb::object numpy = nb::module_::import_("numpy");
  nb::object fn = getattr_or_none(numpy, name.c_str());
  if (fn.is_valid()) return call(fn, call_args_tuple(target, as_tuple(args)), kwargs);
  PyErr_SetString(PyExc_AttributeError,
                  fmt::format("'{}' is not a valid function for '{}' object", name, owner).c_str());
  throw nb::python_error();
}

// One aggregation of a column Series by a name or a callable.
nb::object agg_series(nb::handle series, nb::handle f, nb::handle args, nb::handle kwargs) {
  if (PyUnicode_Check(f.ptr())) return agg_by_name(series, py_str_text(f), 0, args, kwargs, "Series");
  if (!PyCallable_Check(f.ptr())) {
    PyErr_SetString(PyExc_TypeError, fmt::format("'{}' object is not callable", Py_TYPE(f.ptr())->tp_name).c_str());
    throw nb::python_error();
  }
  return call(f, call_args_tuple(series, as_tuple(args)), kwargs);
}

nb::object series_of(nb::handle values, nb::handle index) {
  nb::object series_class = nb::module_::import_("quorvin").attr("Series");
  return series_class(values, nb::arg("index") = index);
}

nb::object agg_dict(nb::handle frame_obj, nb::handle func, nb::handle args, nb::handle kwargs) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(frame_obj);
  nb::list missing;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(func.ptr(), &pos, &key, &value)) {
    const bool found = PyUnicode_Check(key) ? frame::frame_column(ref->value, py_str_text(key)) != nullptr
                                            : column_text_for_key(ref->value, key).has_value() ||
                                                  match_column_tuple_key(ref->value, key).value_or(
                                                      std::vector<std::uint64_t>{}).size() > 0;
    if (!found) missing.append(nb::borrow(key));
  }
  if (PyList_GET_SIZE(missing.ptr()) > 0) {
    nb::object text = nb::steal(PyObject_Repr(missing.ptr()));
    if (!text.is_valid()) throw nb::python_error();
    raise_py(PyExc_KeyError, fmt::format("Column(s) {} do not exist", py_str_text(text)));
  }
  nb::list labels;
  std::vector<std::pair<nb::list, nb::list>> per_column;  // (results, function names)
  bool any_list = false;
  pos = 0;
  while (PyDict_Next(func.ptr(), &pos, &key, &value)) {
    nb::object column = nb::steal(PyObject_GetItem(frame_obj.ptr(), key));
    if (!column.is_valid()) throw nb::python_error();
    labels.append(nb::borrow(key));
    nb::list parts;
    nb::list names;
    const bool is_list = PyList_Check(value) || PyTuple_Check(value);
    any_list = any_list || is_list;
    nb::object items = is_list ? nb::steal(PySequence_Fast(value, "agg")) : nb::object(nb::make_tuple(nb::borrow(value)));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
      nb::handle f = PySequence_Fast_GET_ITEM(items.ptr(), i);
      parts.append(agg_series(column, f, args, kwargs));
      names.append(nb::str(callable_name(f).c_str()));
    }
    per_column.emplace_back(std::move(parts), std::move(names));
  }
  if (!any_list) {
    nb::list results;
    for (auto& [parts, names] : per_column) results.append(parts[0]);
    return series_of(results, labels);
  }
  // One column per label, one row per function name.
  std::vector<std::string> texts;
  for (nb::handle l : labels) texts.push_back(py_str_text(l));
  nb::list pieces;
  for (auto& [parts, names] : per_column) pieces.append(series_of(parts, names));
  return call_module_concat(pieces, texts);
}

}  // namespace frame_agg_local
}  // namespace

std::string callable_name(nb::handle obj) {
  using namespace frame_agg_local;
  if (PyUnicode_Check(obj.ptr())) return py_str_text(obj);
  nb::object name = getattr_or_none(obj, "__name__");
  if (name.is_valid() && PyUnicode_Check(name.ptr())) return py_str_text(name);
  nb::object inner = getattr_or_none(obj, "func");
  if (inner.is_valid()) {
    // A `func` chain that leads back to itself ends in RecursionError, not a C stack overflow.
    if (Py_EnterRecursiveCall(" while naming a function")) throw nb::python_error();
    struct Leave {
      ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    return callable_name(inner);
  }
  nb::object text = nb::steal(PyObject_Str(obj.ptr()));
  if (!text.is_valid()) throw nb::python_error();
  return py_str_text(text);
}

bool is_list_like_result(nb::handle obj) {
  PyObject* p = obj.ptr();
  if (PyUnicode_Check(p) || PyBytes_Check(p)) return false;
  if (PyObject_HasAttrString(p, "__iter__") == 0) return false;
  // A 0-d array iterates nowhere: it is a scalar.
  if (PyObject_HasAttrString(p, "ndim") != 0 && PyObject_HasAttrString(p, "dtype") != 0) {
    nb::object ndim = nb::steal(PyObject_GetAttrString(p, "ndim"));
    if (!ndim.is_valid()) {
      PyErr_Clear();
      return true;
    }
    if (PyLong_Check(ndim.ptr()) && PyLong_AsLong(ndim.ptr()) == 0) return false;
  }
  return true;
}

nb::object object_series_of_results(const index::Index& labels, std::span<const nb::object> results) {
  std::vector<types::Scalar> cells;
  cells.reserve(results.size());
  for (const nb::object& r : results) cells.push_back(py_to_cell_value(r));
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(cells));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  try {
    return new_series_object(frame::series_new(index::LabelName{}, labels, std::move(column)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_from_ndarray_result(nb::handle array, nb::handle caller_obj, const frame::DataFrame& caller) {
  nb::object rows = array.attr("tolist")();
  nb::object columns = caller_obj.attr("columns");
  nb::object dtype;
  if (py_str_text(array.attr("dtype").attr("kind")) == "O") dtype = nb::str("object");
  frame::DataFrame built = py_dataframe_new(rows, nb::handle(), columns, dtype.is_valid() ? dtype : nb::handle());
  return new_dataframe_object(replace_frame_index(built, frame::frame_row_index(caller)));
}

nb::object probe_empty_apply(nb::handle func, nb::handle args, nb::handle kwargs) {
  using namespace frame_agg_local;
  frame::Series empty = frame::series_new(index::LabelName{}, index::index_new({}), columnar::column_from_f64_vec({}));
  nb::object series = new_series_object(std::move(empty));
  PyObject* kw = kwargs.is_valid() && PyDict_Check(kwargs.ptr()) && PyDict_GET_SIZE(kwargs.ptr()) > 0 ? kwargs.ptr()
                                                                                                     : nullptr;
  nb::tuple full = call_args_tuple(series, as_tuple(args));
  return nb::steal(PyObject_Call(func.ptr(), full.ptr(), kw));
}

nb::object frame_agg(nb::handle frame_obj, nb::handle func, int axis, nb::handle args, nb::handle kwargs) {
  using namespace frame_agg_local;
  const nb::tuple extra = as_tuple(args);
  if (PyUnicode_Check(func.ptr())) return agg_by_name(frame_obj, py_str_text(func), axis, extra, kwargs, "DataFrame");
  if (PyCallable_Check(func.ptr())) {
    if (PyTuple_GET_SIZE(extra.ptr()) == 0) {
      if (std::optional<std::string> name = normalize_agg_func_name(func)) {
        warn_callable_alias(func, "DataFrame", *name);
        return agg_by_name(frame_obj, *name, axis, extra, kwargs, "DataFrame");
      }
    }
    nb::dict kw = kwargs_copy(kwargs);
    kw["axis"] = axis;
    kw["args"] = extra;
    return call(frame_obj.attr("apply"), nb::make_tuple(func), kw);
  }
  if (PyDict_Check(func.ptr())) return agg_dict(frame_obj, func, extra, kwargs);
  if (PyList_Check(func.ptr()) || PyTuple_Check(func.ptr())) {
    nb::list results;
    std::vector<std::string> names;
    nb::object items = nb::steal(PySequence_Fast(func.ptr(), "agg"));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
      nb::handle f = PySequence_Fast_GET_ITEM(items.ptr(), i);
      if (!PyUnicode_Check(f.ptr()) && !PyCallable_Check(f.ptr())) {
        PyErr_SetString(PyExc_TypeError,
                        fmt::format("'{}' object is not callable", Py_TYPE(f.ptr())->tp_name).c_str());
        throw nb::python_error();
      }
      results.append(frame_agg(frame_obj, f, axis, extra, kwargs));
      names.push_back(callable_name(f));
    }
    return call_module_concat(results, names);
  }
  PyErr_SetString(PyExc_TypeError, fmt::format("'{}' object is not callable", Py_TYPE(func.ptr())->tp_name).c_str());
  throw nb::python_error();
}

// ---- agg, aggregate, pipe ----

namespace {
namespace frame_agg_local {

nb::object agg_body(const Signature& sig, nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<int> axis = parse_axis(a.given(1) && !a[1].is_none() ? a[1] : nb::handle(), "DataFrame");
  nb::object extra = a.extra_args.is_valid() ? a.extra_args : nb::steal(PyTuple_New(0));
  return frame_agg(self, a[0], axis.value_or(0), extra, a.extra_kwargs);
}

}  // namespace frame_agg_local
}  // namespace

nb::object frame_agg_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("agg", {pos_required("func"), pos("axis")}, true, true);
  return frame_agg_local::agg_body(sig, self, std::move(args), std::move(kwargs));
}

nb::object frame_aggregate_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("aggregate", {pos_required("func"), pos("axis")}, true, true);
  return frame_agg_local::agg_body(sig, self, std::move(args), std::move(kwargs));
}

}  // namespace qv::py
