#include "python/operators/operand_scalars.h"

#include <string>

#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"

namespace qv::py {

std::int64_t py_index(nb::handle obj) {
  const Py_ssize_t v = PyNumber_AsSsize_t(obj.ptr(), PyExc_OverflowError);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  return v;
}

std::uint64_t py_count(nb::handle obj) {
  const std::int64_t v = py_index(obj);
  if (v < 0) raise_value_error("a count must not be negative");
  return static_cast<std::uint64_t>(v);
}

bool is_ndarray(nb::handle obj) { return try_type_name(obj).value_or("") == "ndarray"; }

nb::object numpy_scalar_to_python(nb::handle obj) {
  if (try_type_module(obj).value_or("") != "numpy" || is_ndarray(obj)) return nb::borrow(obj);
  // A failed read of dtype or kind only means "not a number scalar".
  nb::object dtype = nb::steal(PyObject_GetAttrString(obj.ptr(), "dtype"));
  if (!dtype.is_valid()) {
    PyErr_Clear();
    return nb::borrow(obj);
  }
  nb::object kind = nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind"));
  if (!kind.is_valid()) {
    PyErr_Clear();
    return nb::borrow(obj);
  }
  const std::string k = try_utf8(kind).value_or("");
  if (k == "f" || k == "i" || k == "u") return obj.attr("item")();
  return nb::borrow(obj);
}

nb::object unwrap_zero_dim_array(nb::handle obj) {
  if (!is_ndarray(obj)) return nb::borrow(obj);
  if (py_index(obj.attr("ndim")) != 0) return nb::borrow(obj);
  return obj.attr("item")();
}

std::optional<types::Scalar> py_number_to_scalar(nb::handle obj) {
  if (PyBool_Check(obj.ptr())) return types::Scalar::boolean(obj.ptr() == Py_True);
  if (auto b = try_numpy_bool(obj)) return types::Scalar::boolean(*b);
  // A text never counts as a number, though float() would read "5".
  if (PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr())) return std::nullopt;
  if (auto i = try_index_int64(obj)) return types::Scalar::int64(*i);
  if (auto f = try_float(obj)) return types::Scalar::float64(*f);
  return std::nullopt;
}

types::Scalar arith_operand_scalar(nb::handle obj, std::string_view symbol) {
  if (auto n = py_number_to_scalar(obj)) return std::move(*n);
  const bool accepted = PyUnicode_Check(obj.ptr()) || is_timestamp_instance(obj) || is_timedelta_instance(obj) ||
                        nb::isinstance(obj, nb::module_::import_("datetime").attr("datetime")) ||
                        nb::isinstance(obj, nb::module_::import_("datetime").attr("timedelta"));
  if (!accepted) raise_type_error(std::string("Unsupported operand type for ") + std::string(symbol));
  return py_to_engine_scalar(obj);
}

}  // namespace qv::py
