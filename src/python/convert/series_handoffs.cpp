// Series moved across the Python boundary item by item: lists of Series objects into
// engine values, __array_ufunc__ inputs into Series, and grouped-window method calls on
// one group's piece.
#include <optional>

#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/value_builders.h"
#include "python/convert/py_str.h"

namespace qv::py {

namespace {


// The values column of a ufunc input array.
columnar::Column ufunc_array_to_column(nb::handle array) {
  std::optional<columnar::Column> column = py_to_engine_column(array);
  if (!column) raise_value_error("a ufunc returned no array");
  return std::move(*column);
}

nb::object call_on(nb::object target, std::string_view method, nb::handle args, nb::handle kwargs) {
  // PyObject_Call reads these as a tuple and a dict without checking: anything else would be
  // a wild read, so it is refused first.
  if (!args.is_valid() || !PyTuple_Check(args.ptr())) raise_type_error("argument list must be a tuple");
  const bool with_kwargs = kwargs.is_valid() && !kwargs.is_none();
  if (with_kwargs && !PyDict_Check(kwargs.ptr())) raise_type_error("keyword list must be a dictionary");
  nb::object fn = target.attr(nb::str(method.data(), method.size()));
  PyObject* result = PyObject_Call(fn.ptr(), args.ptr(), with_kwargs ? kwargs.ptr() : nullptr);
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

}  // namespace

frame::Series series_value_of_item(nb::handle item) {
  const SharedRef<PySeries> series = extract_shared<PySeries>(item);
  return frame::series_clone(series->value);
}

std::vector<frame::Series> series_values_from_iterable(nb::handle iterable) {
  std::vector<frame::Series> out;
  for (nb::handle item : nb::iter(iterable)) out.push_back(series_value_of_item(item));
  return out;
}

nb::object ufunc_input_as_series(const frame::Series& caller, const index::LabelName& name, std::string_view method,
                                 nb::handle input) {
  if (type_name_of(input) != "ndarray") return nb::borrow(input);
  const nb::object ndim_obj = input.attr("ndim");
  const long long ndim = PyLong_AsLongLong(ndim_obj.ptr());
  if (ndim == -1 && PyErr_Occurred()) throw nb::python_error();
  if (ndim != 1) {
    if (method == "outer") raise_not_implemented("");
    return nb::borrow(input);
  }
  columnar::Column column = ufunc_array_to_column(input);
  frame::Series series = [&] {
    try {
      return frame::series_new(index::label_name_clone(name), index::index_clone(caller.index), std::move(column));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return new_object(PySeries{{}, std::move(series)});
}

std::vector<nb::object> ufunc_inputs_as_series(const frame::Series& caller, const index::LabelName& name,
                                               std::string_view method, nb::handle inputs) {
  std::vector<nb::object> out;
  for (nb::handle input : nb::iter(inputs)) out.push_back(ufunc_input_as_series(caller, name, method, input));
  return out;
}

nb::object call_method_on_group_piece(std::string_view method, nb::handle args, nb::handle kwargs,
                                      const frame::DataFrame& piece) {
  return call_on(new_object(PyDataFrame{{}, frame::frame_clone(piece)}), method, args, kwargs);
}

nb::object call_method_on_group_piece(std::string_view method, nb::handle args, nb::handle kwargs,
                                      const frame::Series& piece) {
  return call_on(new_object(PySeries{{}, frame::series_clone(piece)}), method, args, kwargs);
}

}  // namespace qv::py
