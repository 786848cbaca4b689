// dtype= arguments: the name a Python object stands for, and what that name asks of the
// engine (a DType, a narrow width, the object / string / masked-integer dtypes).
#include "python/args/dtype_args.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "python/errors/py_errors.h"
#include "python/convert/to_scalar.h"
#include "python/convert/py_str.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {

// The str result of a read, or none; a failed read's error is dropped.
std::optional<std::string> str_result_text(PyObject* value) {
  if (!value) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<std::string> out = try_utf8(value);
  Py_DECREF(value);
  return out;
}

// __name__ of a type object as PyType_GetName gives it.
std::optional<std::string> type_name_text(PyObject* type) {
  return str_result_text(PyType_GetName(reinterpret_cast<PyTypeObject*>(type)));
}

// The `name` attribute when it reads and is a str; failures are dropped.
std::optional<std::string> name_attr_text(PyObject* obj) {
  return str_result_text(PyObject_GetAttrString(obj, "name"));
}

// Steps 1-3 of the name rules; `normalise` applies only to a str argument.
std::optional<std::string> name_without_str_fallback(nb::handle arg, bool normalise) {
  PyObject* o = arg.ptr();
  if (PyUnicode_Check(o)) {
    std::optional<std::string> t = try_utf8(o);
    if (t && normalise) return normalize_string_dtype_name(*t);
    return t;
  }
  if (PyType_Check(o)) return type_name_text(o);
  return name_attr_text(o);
}

// The name for the never-failing answers: any error clears and gives none.
std::optional<std::string> quiet_dtype_arg_name(nb::handle arg) {
  try {
    return dtype_arg_name(arg);
  } catch (nb::python_error&) {
    PyErr_Clear();
    return std::nullopt;
  }
}

}  // namespace

std::string normalize_string_dtype_name(std::string_view name) {
  if (name == "string[pyarrow]" || name == "string[python]") return "string";
  return std::string(name);
}

std::string dtype_arg_name(nb::handle arg) {
  PyObject* o = arg.ptr();
  if (PyUnicode_Check(o)) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(o, &n);
    if (!p) throw nb::python_error();
    return normalize_string_dtype_name(std::string_view(p, static_cast<std::size_t>(n)));
  }
  if (PyType_Check(o)) {
    if (std::optional<std::string> t = type_name_text(o)) return *t;
  } else if (std::optional<std::string> t = name_attr_text(o)) {
    return *t;
  }
  return py_str_text(o);
}

types::DType py_to_dtype(nb::handle arg) {
  const std::string name = dtype_arg_name(arg);
  if (name == "i64") return types::DTypeKind::Int64;
  if (name == "f64") return types::DTypeKind::Float64;
  try {
    return types::parse_dtype_name(name);
  } catch (const qv::Error&) {
    // The parser's own text is never shown.
  }
  raise_type_error(fmt::format("data type '{}' not understood", name));
}

NarrowArg dtype_arg_width(nb::handle arg) {
  std::optional<std::string> name = quiet_dtype_arg_name(arg);
  if (!name) return {};
  const types::NarrowDtypeName parsed = types::parse_narrow_dtype_name(*name);
  if (parsed.status > 1) return {};
  return {static_cast<std::uint8_t>(parsed.width), parsed.status};
}

bool is_object_dtype_arg(nb::handle arg) {
  const std::optional<std::string> name = name_without_str_fallback(arg, false);
  return name && (*name == "O" || *name == "|O" || *name == "object" || *name == "object_");
}

bool is_string_dtype_arg(nb::handle arg) {
  if (PyType_Check(arg.ptr())) return false;
  const std::optional<std::string> name = quiet_dtype_arg_name(arg);
  return name && *name == "string";
}

bool is_masked_int_dtype_arg(nb::handle arg) {
  if (PyType_Check(arg.ptr())) return false;
  const std::optional<std::string> name = quiet_dtype_arg_name(arg);
  if (!name) return false;
  static constexpr std::array<std::string_view, 8> kMasked = {"Int8",  "Int16",  "Int32",  "Int64",
                                                              "UInt8", "UInt16", "UInt32", "UInt64"};
  for (std::string_view m : kMasked)
    if (*name == m) return true;
  return false;
}

}  // namespace qv::py
