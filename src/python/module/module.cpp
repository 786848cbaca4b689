// Module initialisation: multi-phase, no per-module state, one execution slot. The
// initialiser only hands over the definition; the interpreter makes the module object and
// the execution slot fills it, once for every module object (a re-import gets a new one).
#include <exception>
#include <string>

#include <Python.h>
#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include "python/module/module_add.h"
#include "python/module/module_body.h"
#include "python/errors/py_errors.h"
#include "python/convert/py_str.h"

namespace nb = nanobind;

namespace {

int quorvin_exec(PyObject* module) {
  if (!module) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return -1;
  }
  if (!PyModule_Check(module)) {
    std::string msg = fmt::format("'{}' object is not an instance of 'module'",
                                  qv::py::type_name_of(module));
    PyErr_SetString(PyExc_TypeError, msg.c_str());
    return -1;
  }
  // nanobind's per-module bookkeeping (its exception machinery is not ready before this).
  if (!nb::register_module(module)) return -1;
  // Type objects, singletons and exception classes live for the process on purpose;
  // nanobind's shutdown report would list them all as leaks.
  nb::set_leak_warnings(false);
  try {
    qv::py::install_error_translators();
    qv::py::module_exec(module);
    return 0;
  } catch (...) {
    // Body errors propagate unchanged; a panic or any other native exception becomes the
    // module's panic exception instead of ending the process.
    qv::py::set_error_from_current_exception();
  }
  return -1;
}

// No Py_mod_gil slot: the interpreter this module targets (3.11) has no such slot id and
// refuses unknown ones; the module never releases the GIL anyway.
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
