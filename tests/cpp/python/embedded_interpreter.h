// Starts an interpreter in this process that imports the module through its entry point, as
// the Python-layer tests and benchmarks need (the shipped module has no test hooks).
#pragma once

#include <Python.h>

extern "C" PyObject* PyInit_quorvin();

namespace qv::py::test {

// False (with the Python error printed) when the module cannot be imported. The interpreter is
// left running at exit: objects the module caches live for the process.
inline bool start_interpreter_with_module() {
  if (PyImport_AppendInittab("quorvin", &PyInit_quorvin) != 0) return false;
  Py_Initialize();
  PyObject* m = PyImport_ImportModule("quorvin");
  if (!m) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(m);
  return true;
}

}  // namespace qv::py::test
