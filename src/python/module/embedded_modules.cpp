#include "python/module/embedded_modules.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "python/module/module_add.h"

namespace qv::py {

namespace embedded {
// Generated from src/python/embedded/*.py: (file stem, source text) pairs.
const std::pair<std::string_view, std::string_view>* sources(std::size_t& n);
}  // namespace embedded

namespace {

// False with ImportError set when the build did not compile the source in.
bool source_of(std::string_view stem, std::string& out) {
  std::size_t n = 0;
  const auto* all = embedded::sources(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (all[i].first == stem) {
      out.assign(all[i].second);
      return true;
    }
  }
  const std::string name(stem);
  PyErr_Format(PyExc_ImportError, "embedded module source '%s' is not compiled in", name.c_str());
  return false;
}

// Compiles the source and executes it as a registered module; a new reference or nullptr
// with the Python error set.
PyObject* build_module(const char* module_name, std::string_view stem, const char* file_name) {
  std::string text;
  if (!source_of(stem, text)) return nullptr;
  PyObject* code = Py_CompileStringExFlags(text.c_str(), file_name, Py_file_input, nullptr, -1);
  if (code == nullptr) return nullptr;
  PyObject* module = PyImport_ExecCodeModuleEx(module_name, code, file_name);
  Py_DECREF(code);
  if (module == nullptr) return nullptr;
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'module'",
                 Py_TYPE(module)->tp_name);
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

// One strong reference made at first successful use; a failed build leaves it empty.
struct ModuleCell {
  std::mutex building;
  std::atomic<PyObject*> value{nullptr};
};

template <class Build>
nb::object cell_value(ModuleCell& cell, Build&& build) {
  if (PyObject* v = cell.value.load(std::memory_order_acquire)) return nb::borrow(v);
  {
    // Another thread may be building (its Python code can give the lock away): wait for it
    // without holding the interpreter lock.
    nb::gil_scoped_release unlocked;
    cell.building.lock();
  }
  std::lock_guard<std::mutex> guard(cell.building, std::adopt_lock);
  if (PyObject* v = cell.value.load(std::memory_order_acquire)) return nb::borrow(v);
  PyObject* built = build();
  if (built == nullptr) throw nb::python_error();
  // Kept for the life of the process: never released, not even at interpreter exit.
  cell.value.store(built, std::memory_order_release);
  return nb::borrow(built);
}

ModuleCell g_frozen_list;
ModuleCell g_python_engine;

}  // namespace

nb::object frozen_list_class() {
  return cell_value(g_frozen_list, []() -> PyObject* {
    PyObject* module = build_module("quorvin._frozen_list", "frozen_list", "quorvin/frozen_list.py");
    if (module == nullptr) return nullptr;
    // sys.modules keeps the module alive; the cell keeps the class.
    PyObject* cls = PyObject_GetAttrString(module, "FrozenList");
    Py_DECREF(module);
    return cls;
  });
}

nb::object python_engine_module() {
  return cell_value(g_python_engine, []() -> PyObject* {
    return build_module("quorvin._python_engine", "python_engine", "quorvin/python_engine.py");
  });
}

namespace {

// Module __getattr__: quorvin._frozen_list and quorvin._python_engine, built at first access.
PyObject* embedded_getattr(PyObject*, PyObject* name) {
  return function_entry([&]() -> nb::object {
    if (PyUnicode_Check(name)) {
      if (PyUnicode_CompareWithASCIIString(name, "_frozen_list") == 0) {
        frozen_list_class();
        return nb::module_::import_("sys").attr("modules")["quorvin._frozen_list"];
      }
      if (PyUnicode_CompareWithASCIIString(name, "_python_engine") == 0) return python_engine_module();
    }
    PyErr_Format(PyExc_AttributeError, "module 'quorvin' has no attribute '%U'", name);
    throw nb::python_error();
  });
}
PyMethodDef kEmbeddedGetattr = {"__getattr__", &embedded_getattr, METH_O,
                                "__getattr__(name, /)\n--\n\nThe embedded modules, built at first access."};

}  // namespace

void add_embedded_module_access(nb::handle module) {
  nb::object fn = new_function_object(module, kEmbeddedGetattr);
  // Not through module_add: a module hook, not a name of __all__.
  if (PyObject_SetAttrString(module.ptr(), "__getattr__", fn.ptr()) != 0) throw nb::python_error();
}

}  // namespace qv::py
