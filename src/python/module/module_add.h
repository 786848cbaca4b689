// Adding values, classes and functions to the module and its submodules; every name added
// is also appended to the target module's __all__, so __all__ keeps the order of addition.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <Python.h>
#include <nanobind/nanobind.h>

#include "python/module/class_ids.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

// Appends `name` to the module's __all__ (created as an empty list when missing; TypeError
// when it exists but is not a list), then sets the attribute. A failed attribute set leaves
// the name in __all__. Raises nb::python_error.
void module_add(nb::handle module, std::string_view name, nb::handle value);

// The class's process-wide type object (built on first request) added under its Python name.
void add_class(nb::handle module, ClassId id);

// A new bare _IndexSlice instance (no constructor runs) added under `name`.
void add_index_slice(nb::handle module, std::string_view name);

// A new _OptionsWrapper object over `prefix` added under `name`.
void add_options_object(nb::handle module, std::string_view name, std::string prefix);

// A module function is described by a static PyMethodDef (name, calling convention, doc
// beginning with the text signature, entry point) that lives for the whole process. Each
// module object gets its own built-in function object made from it: __self__ is the module,
// __module__ the module's __name__ at creation.
nb::object new_function_object(nb::handle module, const PyMethodDef& record);

// A method descriptor for each record put into the class's dictionary under the record's
// name, then the type told that its dictionary changed. The records must outlive the type:
// the descriptors point into them. Raises nb::python_error.
void add_method_records(nb::handle cls, std::span<PyMethodDef> records);

// new_function_object, then module_add under the new function's __name__ (which must be a
// str); returns the function object.
nb::object add_function(nb::handle module, const PyMethodDef& record);

// Runs the body of a function entry point and turns whatever escapes it into the Python
// error: nb::python_error is restored, engine errors go through the central conversion, a
// panic (or any other C++ exception) becomes the module's panic exception. Returns nullptr
// with the error set on failure.
// Sets the Python error for the exception being handled (call only inside a catch block):
// nb::python_error is restored, nanobind's builtin exceptions keep their Python class, engine
// errors go through the central conversion, a panic or any other C++ exception becomes the
// module's panic exception.
void set_error_from_current_exception() noexcept;

// Runs the body of a function entry point (it returns an nb::object); whatever escapes
// becomes the Python error and the entry returns nullptr.
template <class F>
PyObject* function_entry(F&& body) noexcept {
  try {
    return std::forward<F>(body)().release().ptr();
  } catch (...) {
    set_error_from_current_exception();
  }
  return nullptr;
}

// The entry point of a module function whose body is `Impl(args, kwargs)`.
template <nb::object (*Impl)(nb::handle, nb::handle)>
PyObject* keyword_function_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return function_entry([&] { return Impl(args, kwargs); });
}

// The record of a module function taking positional and keyword arguments; `doc` begins with
// the text signature ("name(...)\n--\n\n").
template <nb::object (*Impl)(nb::handle, nb::handle)>
PyMethodDef function_record(const char* name, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&keyword_function_entry<Impl>)),
          METH_VARARGS | METH_KEYWORDS, doc};
}

}  // namespace qv::py
