// _OptionContext (the with-block of option_context) and _OptionsWrapper (the `options`
// object and its deeper paths).
#include <fmt/format.h>

#include "python/module/module_add.h"
#include "python/module/objects.h"
#include "python/options/options.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {

// ---- _OptionContext ----

// Applies the pairs and keeps what they replaced as one frame of the record.
void option_context_enter(PyOptionContext& self) {
  auto reg = lock_option_registry();
  std::lock_guard<std::mutex> record_lock(self.record_mutex);
  std::vector<std::pair<std::string, OptionValue>> frame;
  frame.reserve(self.pairs.size());
  for (const auto& [key, value] : self.pairs) {
    auto it = reg.map().find(key);
    QV_CHECK(it != reg.map().end(), "option key resolved");
    frame.emplace_back(key, it->second);
    reg.store(key, value);
  }
  self.record.push_back(std::move(frame));
}

// Undoes the latest entry still open, newest change first, so repeated keys and nested
// entries of one object come back to the values in force before that entry.
void option_context_exit(PyOptionContext& self) {
  auto reg = lock_option_registry();
  std::lock_guard<std::mutex> record_lock(self.record_mutex);
  if (self.record.empty()) return;
  std::vector<std::pair<std::string, OptionValue>> frame = std::move(self.record.back());
  self.record.pop_back();
  for (auto it = frame.rbegin(); it != frame.rend(); ++it) {
    reg.store(it->first, std::move(it->second));
  }
}

// ---- _OptionsWrapper ----

std::string wrapper_path(PyObject* self, PyObject* name, const char* arg) {
  std::optional<std::string> n = str_arg(name);
  if (!n) raise_not_str(arg, name);
  std::string prefix;
  {
    SharedRef<PyOptionsWrapper> w = borrow_shared(*nb::inst_ptr<PyOptionsWrapper>(self));
    prefix = w->prefix;
  }
  return prefix.empty() ? std::move(*n) : fmt::format("{}.{}", prefix, *n);
}

// The option at `path`, or a wrapper for a path that leads to options.
nb::object options_wrapper_get(const std::string& path) {
  std::optional<OptionValue> value;
  bool deeper = false;
  {
    auto reg = lock_option_registry();
    if (auto it = reg.map().find(path); it != reg.map().end()) {
      value = it->second;
    } else {
      std::string dotted = path + ".";
      for (const auto& [key, v] : reg.map()) {
        if (key.starts_with(dotted)) {
          deeper = true;
          break;
        }
      }
    }
  }
  if (value) return option_value_to_py(*value);
  if (deeper) return new_options_wrapper_object(path);
  raise_attribute_error(fmt::format("No such option: '{}'", path));
}

PyObject* wrapper_getattro(PyObject* self, PyObject* name) {
  if (PyUnicode_Check(name)) {
    // Ordinary lookup first, so the attributes of every object answer as usual.
    PyObject* r = PyObject_GenericGetAttr(self, name);
    if (r || !PyErr_ExceptionMatches(PyExc_AttributeError)) return r;
    PyErr_Clear();
  }
  return function_entry([&] { return options_wrapper_get(wrapper_path(self, name, "attr")); });
}

int wrapper_setattro(PyObject* self, PyObject* name, PyObject* value) {
  PyObject* r = function_entry([&]() -> nb::object {
    if (!value) raise_attribute_error("can't delete attribute");
    set_option_from_py(wrapper_path(self, name, "attr"), value);
    return nb::none();
  });
  if (!r) return -1;
  Py_DECREF(r);
  return 0;
}

PyObject* wrapper_getitem(PyObject* self, PyObject* key) {
  return function_entry([&] { return options_wrapper_get(wrapper_path(self, key, "key")); });
}

int wrapper_setitem(PyObject* self, PyObject* key, PyObject* value) {
  PyObject* r = function_entry([&]() -> nb::object {
    if (!value) raise_not_implemented("can't delete item");
    set_option_from_py(wrapper_path(self, key, "key"), value);
    return nb::none();
  });
  if (!r) return -1;
  Py_DECREF(r);
  return 0;
}

PyType_Slot wrapper_slots[] = {
    {Py_tp_getattro, reinterpret_cast<void*>(&wrapper_getattro)},
    {Py_tp_setattro, reinterpret_cast<void*>(&wrapper_setattro)},
    {Py_mp_subscript, reinterpret_cast<void*>(&wrapper_getitem)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(&wrapper_setitem)},
    {0, nullptr},
};

// The two methods are plain method descriptors so that their text signatures read
// "($self, /)" and "($self, *_args)". The descriptor has checked the receiver's type.
PyObject* context_enter_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    option_context_enter(*nb::inst_ptr<PyOptionContext>(self));
    return nb::none();
  });
}

PyObject* context_exit_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    option_context_exit(*nb::inst_ptr<PyOptionContext>(self));
    return nb::none();
  });
}

PyMethodDef context_methods[] = {
    {"__enter__", &context_enter_method, METH_NOARGS,
     "__enter__($self, /)\n--\n\nApplies the context's option values."},
    {"__exit__", &context_exit_method, METH_VARARGS,
     "__exit__($self, *_args)\n--\n\nRestores the values the matching entry replaced."},
};

}  // namespace

// Built once per process; the catalogue keeps the handle.
nb::handle build_option_context_type() {
  static nb::handle type;
  if (type) return type;
  nb::class_<PyOptionContext> cls(class_scope(false), "_OptionContext", nb::is_final());
  add_method_records(cls, context_methods);
  type = cls;
  return type;
}

nb::handle build_options_wrapper_type() {
  static nb::handle type;
  if (type) return type;
  nb::class_<PyOptionsWrapper> cls(class_scope(false), "_OptionsWrapper", nb::is_final(),
                                   nb::type_slots(wrapper_slots));
  type = cls;
  return type;
}

nb::object new_options_wrapper_object(std::string prefix) {
  PyOptionsWrapper w;
  w.prefix = std::move(prefix);
  return new_object(std::move(w));
}

nb::object new_option_context_object(PyOptionContext value) {
  return new_object(std::move(value));
}

}  // namespace qv::py
