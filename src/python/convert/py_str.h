// Text to and from Python str objects: new str objects from engine text, str() of a value, and
// the type names that messages show.
#pragma once

#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// A str of the UTF-8 bytes; raises the interpreter's error (nb::python_error) when it fails.
inline nb::object new_str(const std::string& s) {
  PyObject* r = PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

// str(obj) as UTF-8; the errors of str() and of the encoding propagate (nb::python_error).
inline std::string py_str_text(nb::handle obj) {
  nb::object s = nb::steal(PyObject_Str(obj.ptr()));
  if (!s.is_valid()) throw nb::python_error();
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (!p) throw nb::python_error();
  return std::string(p, static_cast<std::size_t>(n));
}

// The UTF-8 text of a str object, valid while the object lives; the encoding error
// propagates (nb::python_error).
inline std::string_view str_utf8_view(nb::handle s) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (p == nullptr) throw nb::python_error();
  return {p, static_cast<std::size_t>(n)};
}

// The qualified name of the object's type as messages show it ("int", "ndarray");
// "<failed to extract type name>" when it does not read (that error is cleared).
inline std::string type_name_of(nb::handle obj) {
  std::string out = "<failed to extract type name>";
  if (PyObject* name = PyType_GetQualName(Py_TYPE(obj.ptr()))) {
    if (const char* text = PyUnicode_AsUTF8(name)) out = text;
    Py_DECREF(name);
  }
  PyErr_Clear();
  return out;
}

}  // namespace qv::py
