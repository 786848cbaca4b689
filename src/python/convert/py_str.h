// New Python str objects from engine text, for the conversions that hand keys and values back.
#pragma once

#include <string>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// A str of the UTF-8 bytes; raises the interpreter's error (nb::python_error) when it fails.
inline nb::object new_str(const std::string& s) {
  PyObject* r = PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

}  // namespace qv::py
