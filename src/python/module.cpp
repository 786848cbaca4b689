// Module initialisation: multi-phase, no per-module state, one execution slot.
#include <Python.h>
#include <nanobind/nanobind.h>

#include "python/module_body.h"

namespace nb = nanobind;

namespace {

int quorvin_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_SystemError, "quorvin: execution slot was not given a module object");
    return -1;
  }
  if (!nb::register_module(module)) return -1;
  try {
    qv::py::module_body(nb::borrow<nb::module_>(module));
    return 0;
  } catch (nb::python_error& e) {
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
  return -1;
}

PyModuleDef_Slot quorvin_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&quorvin_exec)},
    {0, nullptr},
};

PyModuleDef quorvin_def = {
    PyModuleDef_HEAD_INIT,
    "quorvin",
    "Quorvin Python module.",
    0,
    nullptr,
    quorvin_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_quorvin() {
  return PyModuleDef_Init(&quorvin_def);
}
