// The Python road of DataFrameGroupBy.agg: each column aggregated through its own
// SeriesGroupBy and the results joined side by side; and the reading of callables in an
// aggregation description (numpy's and the built-in reductions stand for their names).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "python/args/arg_helpers.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/index/axis_objects.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace groupby_agg_fallback_local {

nb::module_ quorvin_module() { return nb::module_::import_("quorvin"); }

// One column's SeriesGroupBy aggregation with the positional arguments only.
nb::object aggregate_column(const PyDataFrameGroupBy& state, nb::handle args, std::string_view column,
                            nb::handle func) {
  nb::object grouped = new_series_groupby_object(frame_groupby_select(state, column));
  nb::object method = grouped.attr("agg");
  nb::object call_args = nb::steal(PyTuple_New(1 + (args.is_valid() ? PyTuple_Size(args.ptr()) : 0)));
  PyTuple_SET_ITEM(call_args.ptr(), 0, nb::borrow(func).release().ptr());
  if (args.is_valid()) {
    for (Py_ssize_t i = 0; i < PyTuple_Size(args.ptr()); ++i)
      PyTuple_SET_ITEM(call_args.ptr(), i + 1, nb::borrow(PyTuple_GET_ITEM(args.ptr(), i)).release().ptr());
  }
  PyObject* out = PyObject_Call(method.ptr(), call_args.ptr(), nullptr);
  if (out == nullptr) throw nb::python_error();
  return nb::steal(out);
}

// The label a function gives its column: its __name__, else its text.
nb::object callable_name(nb::handle func) {
  if (PyObject_HasAttrString(func.ptr(), "__name__")) return func.attr("__name__");
  return nb::str(func);
}

bool is_list_or_tuple(nb::handle obj) { return PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr()); }

constexpr std::array<std::string_view, 22> kNumpyNames = {
    "sum",    "nansum",    "mean", "nanmean", "prod", "nanprod", "std",     "nanstd",     "var",    "nanvar",
    "median", "nanmedian", "max",  "nanmax",  "min",  "nanmin",  "all",     "any",        "cumprod", "nancumprod",
    "cumsum", "nancumsum"};
constexpr std::array<std::string_view, 3> kBuiltinNames = {"sum", "max", "min"};

}  // namespace groupby_agg_fallback_local
}  // namespace

nb::object call_module_concat(nb::handle objects, const std::vector<std::string>& labels) {
  using namespace groupby_agg_fallback_local;
  nb::module_ module = quorvin_module();
  index::LabelVec keys;
  keys.reserve(labels.size());
  for (const std::string& label : labels) keys.push_back(types::IndexLabel::utf8(label));
  nb::object index = typed_index_object(index::index_new(std::move(keys)));
  return module.attr("concat")(objects, nb::arg("axis") = 1, nb::arg("keys") = index);
}

nb::object groupby_agg_fallback(const PyDataFrameGroupBy& state, nb::handle func, nb::handle args, nb::handle kwargs) {
  using namespace groupby_agg_fallback_local;
  nb::list results;
  std::vector<std::string> labels;
  if (func.is_valid() && PyDict_Check(func.ptr())) {
    bool has_lists = false;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(func.ptr(), &pos, &key, &value)) has_lists = has_lists || is_list_or_tuple(value);
    nb::object series_class = quorvin_module().attr("Series");
    pos = 0;
    while (PyDict_Next(func.ptr(), &pos, &key, &value)) {
      std::string column = py_str_take(nb::borrow(key));
      if (frame::frame_column(state.frame, column) == nullptr)
        raise_key_error(fmt::format("Column(s) ['{}'] do not exist", column));
      nb::object result = aggregate_column(state, args, column, value);
      if (has_lists && nb::isinstance(result, series_class)) result = result.attr("to_frame")(callable_name(value));
      results.append(result);
      labels.push_back(std::move(column));
    }
  } else if (func.is_valid()) {
    for (const std::string& name : groupby_value_columns(state)) {
      results.append(aggregate_column(state, args, name, func));
      labels.push_back(name_text(groupby_column_name(state, name)));
    }
  } else if (kwargs.is_valid() && PyDict_Check(kwargs.ptr())) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
      if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(value, 0)))
        raise_type_error("Must provide 'func' or tuples of '(column, aggfunc).");
      const std::string column = py_str_take(nb::borrow(PyTuple_GET_ITEM(value, 0)));
      results.append(aggregate_column(state, args, column, PyTuple_GET_ITEM(value, 1)));
      labels.push_back(py_str_take(nb::borrow(key)));
    }
  }
  nb::object joined = call_module_concat(results, labels);
  if (state.as_index) return joined;
  return joined.attr("reset_index")();
}

std::optional<std::string> normalize_agg_func_name(nb::handle callable) {
  using namespace groupby_agg_fallback_local;
  nb::module_ numpy = nb::module_::import_("numpy");
  for (std::string_view name : kNumpyNames) {
    const std::string attr(name);
    if (!PyObject_HasAttrString(numpy.ptr(), attr.c_str())) continue;
    if (numpy.attr(attr.c_str()).is(callable)) {
      return std::string(name.starts_with("nan") ? name.substr(3) : name);
    }
  }
  nb::module_ builtins = nb::module_::import_("builtins");
  for (std::string_view name : kBuiltinNames) {
    const std::string attr(name);
    if (builtins.attr(attr.c_str()).is(callable)) return attr;
  }
  return std::nullopt;
}

bool contains_callable(nb::handle obj) {
  if (PyUnicode_Check(obj.ptr())) return false;
  if (PyCallable_Check(obj.ptr())) return true;
  if (PyDict_Check(obj.ptr())) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(obj.ptr(), &pos, &key, &value)) {
      if (contains_callable(value)) return true;
    }
    return false;
  }
  if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr())) {
    nb::object items = nb::steal(PySequence_Fast(obj.ptr(), "items"));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
      if (contains_callable(PySequence_Fast_GET_ITEM(items.ptr(), i))) return true;
    }
  }
  return false;
}

std::optional<nb::object> translate_agg_callables(nb::handle obj, std::string_view class_name) {
  if (PyUnicode_Check(obj.ptr())) return nb::borrow(obj);
  if (PyCallable_Check(obj.ptr())) {
    std::optional<std::string> name = normalize_agg_func_name(obj);
    if (!name) return std::nullopt;
    warn_callable_alias(obj, class_name, *name);
    return nb::object(nb::str(name->data(), name->size()));
  }
  if (PyDict_Check(obj.ptr())) {
    nb::dict out;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(obj.ptr(), &pos, &key, &value)) {
      std::optional<nb::object> item = translate_agg_callables(value, class_name);
      if (!item) return std::nullopt;
      out[nb::handle(key)] = *item;
    }
    return nb::object(out);
  }
  if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr())) {
    nb::list out;
    nb::object items = nb::steal(PySequence_Fast(obj.ptr(), "items"));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
      std::optional<nb::object> item = translate_agg_callables(PySequence_Fast_GET_ITEM(items.ptr(), i), class_name);
      if (!item) return std::nullopt;
      out.append(*item);
    }
    if (PyTuple_Check(obj.ptr())) return nb::object(nb::tuple(out));
    return nb::object(out);
  }
  return nb::borrow(obj);
}

}  // namespace qv::py
