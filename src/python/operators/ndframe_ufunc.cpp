// numpy's __array_ufunc__ protocol for DataFrame.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/binary/frame_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/set_columns.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/ndframe_ufunc.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace ndframe_ufunc_local {

using frame::DataFrame;

struct DunderPair {
  std::string_view ufunc, forward, reflected;
};
constexpr DunderPair kDunders[] = {
    {"add", "__add__", "__radd__"},
    {"subtract", "__sub__", "__rsub__"},
    {"multiply", "__mul__", "__rmul__"},
    {"divide", "__truediv__", "__rtruediv__"},
    {"true_divide", "__truediv__", "__rtruediv__"},
    {"floor_divide", "__floordiv__", "__rfloordiv__"},
    {"remainder", "__mod__", "__rmod__"},
    {"power", "__pow__", "__rpow__"},
    {"divmod", "__divmod__", "__rdivmod__"},
    {"matmul", "__matmul__", "__rmatmul__"},
    {"bitwise_and", "__and__", "__rand__"},
    {"bitwise_or", "__or__", "__ror__"},
    {"bitwise_xor", "__xor__", "__rxor__"},
    {"greater", "__gt__", "__lt__"},
    {"less", "__lt__", "__gt__"},
    {"greater_equal", "__ge__", "__le__"},
    {"less_equal", "__le__", "__ge__"},
    {"equal", "__eq__", "__eq__"},
    {"not_equal", "__ne__", "__ne__"},
    {"negative", "__neg__", "__neg__"},
    {"positive", "__pos__", "__pos__"},
    {"absolute", "__abs__", "__abs__"},
};

// The operator method of self the ufunc stands for, or nothing.
std::optional<nb::object> ufunc_dunder_dispatch(nb::handle self, std::string_view name, nb::tuple inputs) {
  const DunderPair* entry = nullptr;
  for (const DunderPair& d : kDunders)
    if (d.ufunc == name) entry = &d;
  if (entry == nullptr) return std::nullopt;
  const std::size_t n = inputs.size();
  std::string_view method;
  nb::tuple call_args;
  if (n >= 1 && inputs[0].is(self)) {
    method = entry->forward;
    call_args = n >= 2 ? nb::make_tuple(inputs[1]) : nb::tuple();
  } else if (n == 2 && inputs[1].is(self)) {
    method = entry->reflected;
    call_args = nb::make_tuple(inputs[0]);
  } else {
    return std::nullopt;
  }
  PyObject* bound = PyObject_GetAttrString(self.ptr(), std::string(method).c_str());
  if (bound == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object fn = nb::steal(bound);
  return fn(*call_args);
}

nb::object frame_as_array(const DataFrame& frame) {
  nb::module_ numpy = nb::module_::import_("numpy");
  const auto [rows, cols] = frame::frame_shape(frame);
  if (cols == 0) return numpy.attr("empty")(nb::make_tuple(rows, 0));
  nb::list arrays;
  for (std::uint64_t j = 0; j < cols; ++j) arrays.append(column_to_numpy(*frame::frame_column_at(frame, j)));
  return numpy.attr("column_stack")(arrays);
}

columnar::Column array_to_column(nb::handle array) {
  auto column = py_to_engine_column(array);
  if (!column || !is_ndarray(array)) raise_type_error("a ufunc returned no array");
  return std::move(*column);
}

nb::object wrap_like(nb::handle result, const DataFrame& tmpl) {
  if (PyTuple_Check(result.ptr())) {
    nb::list items;
    for (nb::handle item : result) items.append(wrap_like(item, tmpl));
    return nb::tuple(items);
  }
  if (!is_ndarray(result)) return nb::borrow(result);
  const auto [rows, cols] = frame::frame_shape(tmpl);
  if (py_index(result.attr("ndim")) != 2) return nb::borrow(result);
  nb::tuple shape = nb::borrow<nb::tuple>(result.attr("shape"));
  if (py_count(shape[0]) != rows || py_count(shape[1]) != cols) return nb::borrow(result);
  nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  std::vector<columnar::Column> columns;
  for (std::uint64_t j = 0; j < cols; ++j) columns.push_back(array_to_column(result[nb::make_tuple(slice_all, j)]));
  return new_dataframe_object(frame::frame_with_columns(tmpl, std::move(columns)));
}

nb::object call_ufunc_method(nb::handle ufunc, std::string_view method, nb::handle inputs, nb::handle kwargs) {
  nb::object fn = nb::getattr(ufunc, nb::str(method.data(), method.size()));
  PyObject* r = PyObject_Call(fn.ptr(), inputs.ptr(), kwargs.is_valid() && !kwargs.is_none() ? kwargs.ptr() : nullptr);
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

}  // namespace ndframe_ufunc_local
}  // namespace

nb::object ndframe_array_ufunc(nb::handle self, nb::handle ufunc, std::string_view method, nb::handle inputs_obj,
                               nb::handle kwargs) {
  using namespace ndframe_ufunc_local;
  nb::tuple inputs = nb::borrow<nb::tuple>(inputs_obj);
  nb::object name_obj = ufunc.attr("__name__");
  if (!PyUnicode_Check(name_obj.ptr())) raise_type_error("ufunc.__name__ must be a str");
  const std::string name = try_utf8(name_obj).value_or("");
  const auto nin = py_count(ufunc.attr("nin"));
  const auto nout = py_count(ufunc.attr("nout"));
  const bool no_kwargs = !kwargs.is_valid() || kwargs.is_none() || nb::len(kwargs) == 0;

  if (method == "__call__" && nin <= 2 && no_kwargs) {
    if (auto answer = ufunc_dunder_dispatch(self, name, inputs)) return std::move(*answer);
  }
  bool any_series = false, any_frame = false;
  for (nb::handle item : inputs) {
    any_series |= downcast<PySeries>(item) != nullptr;
    any_frame |= downcast<PyDataFrame>(item) != nullptr;
  }
  if (any_series && any_frame)
    raise_not_implemented(fmt::format("Cannot apply ufunc {} to mixed DataFrame and Series inputs.",
                                      nb::repr(ufunc).c_str()));
  nb::module_ numpy = nb::module_::import_("numpy");
  const frame::DataFrame self_frame = extract_dataframe_clone(self);

  if (!no_kwargs && nb::borrow<nb::dict>(kwargs).contains("out")) {
    nb::dict rest = nb::borrow<nb::dict>(nb::object(nb::borrow<nb::dict>(kwargs).attr("copy")()));
    nb::object out = rest["out"];
    PyDict_DelItemString(rest.ptr(), "out");
    nb::object where;
    if (rest.contains("where")) {
      where = rest["where"];
      PyDict_DelItemString(rest.ptr(), "where");
    }
    nb::object result = call_ufunc_method(ufunc, method, inputs, rest);
    nb::object target = out;
    if (PyTuple_Check(out.ptr())) {
      if (nb::len(out) != 1) raise_not_implemented("out= with several arrays");
      target = out[0];
    }
    nb::dict copy_kwargs;
    if (where.is_valid()) copy_kwargs["where"] = where;
    PyObject* r = PyObject_Call(numpy.attr("copyto").ptr(),
                                nb::make_tuple(target, numpy.attr("asarray")(result)).ptr(), copy_kwargs.ptr());
    if (r == nullptr) throw nb::python_error();
    Py_DECREF(r);
    return wrap_like(target, self_frame);
  }

  if (method == "reduce" && inputs.size() == 1 && inputs[0].is(self)) {
    const char* reducer = name == "add" ? "sum" : name == "multiply" ? "prod" : name == "maximum" ? "max"
                        : name == "minimum" ? "min" : nullptr;
    if (reducer != nullptr) {
      nb::dict kw = no_kwargs ? nb::dict() : nb::borrow<nb::dict>(nb::object(nb::borrow<nb::dict>(kwargs).attr("copy")()));
      kw["numeric_only"] = false;
      if (!kw.contains("axis")) kw["axis"] = 0;
      kw["skipna"] = false;
      PyObject* r = PyObject_Call(self.attr(reducer).ptr(), nb::tuple().ptr(), kw.ptr());
      if (r == nullptr) throw nb::python_error();
      return nb::steal(r);
    }
  }

  // Several frames combine by position only when their labels agree.
  std::vector<std::size_t> labelled;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (downcast<PyDataFrame>(inputs[i])) labelled.push_back(i);
  if (labelled.size() >= 2) {
    const frame::DataFrame first = extract_dataframe_clone(inputs[labelled[0]]);
    for (std::size_t k = 1; k < labelled.size(); ++k) {
      if (!frame::frames_share_labels(first, extract_dataframe_clone(inputs[labelled[k]])))
        raise_not_supported(fmt::format("numpy.{} of DataFrames with different labels", name));
    }
  }
  const frame::DataFrame tmpl = labelled.empty() ? self_frame : extract_dataframe_clone(inputs[labelled[0]]);

  if (method == "__call__" && nout == 1 && inputs.size() == 1 && no_kwargs) {
    // Column by column, so each column keeps its own dtype.
    const std::uint64_t cols = frame::frame_shape(tmpl).second;
    std::vector<columnar::Column> columns;
    columns.reserve(cols);
    for (std::uint64_t j = 0; j < cols; ++j) {
      nb::object array = column_to_numpy(*frame::frame_column_at(tmpl, j));
      columns.push_back(array_to_column(ufunc(array)));
    }
    return new_dataframe_object(frame::frame_with_columns(tmpl, std::move(columns)));
  }
  nb::list converted;
  for (nb::handle item : inputs) {
    if (downcast<PyDataFrame>(item)) {
      converted.append(frame_as_array(extract_dataframe_clone(item)));
    } else {
      converted.append(item);
    }
  }
  nb::object result = call_ufunc_method(ufunc, method, nb::tuple(converted), no_kwargs ? nb::handle() : kwargs);
  return wrap_like(result, tmpl);
}

}  // namespace qv::py
