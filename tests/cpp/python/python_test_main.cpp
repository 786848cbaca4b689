// Runs the Python-layer tests inside an embedded interpreter that has imported the module.
#include <Python.h>

#include <cstdio>

#include <gtest/gtest.h>

extern "C" PyObject* PyInit_quorvin();

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (PyImport_AppendInittab("quorvin", &PyInit_quorvin) != 0) return 2;
  Py_Initialize();
  PyObject* m = PyImport_ImportModule("quorvin");
  if (!m) {
    PyErr_Print();
    return 2;
  }
  Py_DECREF(m);
  // The interpreter is left running at exit: objects the module caches live for the process.
  return RUN_ALL_TESTS();
}
