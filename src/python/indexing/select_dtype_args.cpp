#include "python/indexing/select_dtype_args.h"

#include <string_view>
#include <utility>

#include "python/convert/py_str.h"

namespace qv::py {

namespace {
namespace select_dtype_args_local {

std::string mapped_type_name(std::string name) {
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"int", "int64"},   {"float", "float64"}, {"bool_", "bool"},
      {"object_", "object"}, {"str_", "str"},   {"signedinteger", "integer"},
  };
  for (const auto& [from, to] : kAliases)
    if (name == from) return std::string(to);
  return name;
}

}  // namespace select_dtype_args_local
}  // namespace

std::string select_dtype_name(nb::handle selector) {
  if (PyUnicode_Check(selector.ptr())) return py_str_text(selector);
  if (PyType_Check(selector.ptr())) {
    nb::object name = nb::steal(PyObject_GetAttrString(selector.ptr(), "__name__"));
    if (!name.is_valid()) throw nb::python_error();
    return select_dtype_args_local::mapped_type_name(py_str_text(name));
  }
  return py_str_text(selector);
}

std::vector<std::string> select_dtype_names(nb::handle arg) {
  std::vector<std::string> out;
  if (!arg.is_valid() || arg.is_none()) return out;
  PyObject* o = arg.ptr();
  if (PyList_Check(o) || PyTuple_Check(o) || PyAnySet_Check(o)) {
    nb::object it = nb::steal(PyObject_GetIter(o));
    if (!it.is_valid()) throw nb::python_error();
    while (PyObject* item = PyIter_Next(it.ptr())) {
      nb::object owned = nb::steal(item);
      out.push_back(select_dtype_name(owned));
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return out;
  }
  out.push_back(select_dtype_name(arg));
  return out;
}

}  // namespace qv::py
