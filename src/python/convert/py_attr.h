// Attribute probes of Python objects.
#pragma once

#include <Python.h>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// hasattr(obj, name): a missing attribute answers false; any other error of the lookup
// propagates (a broken property is not taken for an absent one).
inline bool has_attr_or_raise(nb::handle obj, const char* name) {
  PyObject* r = PyObject_GetAttrString(obj.ptr(), name);
  if (r != nullptr) {
    Py_DECREF(r);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
  PyErr_Clear();
  return false;
}

}  // namespace qv::py
