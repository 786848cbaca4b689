#include "python/module/module_add.h"

#include <new>

#include <fmt/format.h>

#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python/options/options.h"

namespace qv::py {

namespace {

// The module's __all__ list: created when missing, refused when it is not a list.
nb::object all_list_of(nb::handle module) {
  PyObject* all = PyObject_GetAttrString(module.ptr(), "__all__");
  if (all) {
    nb::object list = nb::steal(all);
    if (!PyList_Check(all)) {
      raise_type_error(fmt::format("'{}' object is not an instance of 'list'",
                                   Py_TYPE(all)->tp_name));
    }
    return list;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
  PyErr_Clear();
  nb::object list = nb::steal(PyList_New(0));
  if (!list.is_valid()) throw nb::python_error();
  if (PyObject_SetAttrString(module.ptr(), "__all__", list.ptr()) != 0) throw nb::python_error();
  return list;
}

}  // namespace

void module_add(nb::handle module, std::string_view name, nb::handle value) {
  nb::object key = nb::steal(PyUnicode_FromStringAndSize(name.data(),
                                                        static_cast<Py_ssize_t>(name.size())));
  if (!key.is_valid()) throw nb::python_error();
  nb::object all = all_list_of(module);
  if (PyList_Append(all.ptr(), key.ptr()) != 0) {
    PyErr_Clear();
    QV_PANIC("could not append __name__ to __all__");
  }
  if (PyObject_SetAttr(module.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
}

void add_class(nb::handle module, ClassId id) {
  nb::handle type = get_type_object(id);
  module_add(module, class_python_name(id), type);
}

void add_index_slice(nb::handle module, std::string_view name) {
  // The class holds no value: the new object is the bare instance with a cleared flag.
  nb::object slice = new_object(PyIndexSlice{});
  module_add(module, name, slice);
}

void add_options_object(nb::handle module, std::string_view name, std::string prefix) {
  nb::object options = new_options_wrapper_object(std::move(prefix));
  module_add(module, name, options);
}

nb::object new_function_object(nb::handle module, const PyMethodDef& record) {
  nb::object module_name = nb::steal(PyObject_GetAttrString(module.ptr(), "__name__"));
  if (!module_name.is_valid()) throw nb::python_error();
  // The record is static and outlives every function object made from it.
  PyObject* fn = PyCFunction_NewEx(const_cast<PyMethodDef*>(&record), module.ptr(),
                                   module_name.ptr());
  if (!fn) throw nb::python_error();
  return nb::steal(fn);
}

void add_method_records(nb::handle cls, std::span<PyMethodDef> records) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  for (PyMethodDef& def : records) {
    nb::object descr = nb::steal(PyDescr_NewMethod(type, &def));
    if (!descr.is_valid() || PyDict_SetItemString(type->tp_dict, def.ml_name, descr.ptr()) != 0)
      throw nb::python_error();
  }
  PyType_Modified(type);
}

nb::object add_function(nb::handle module, const PyMethodDef& record) {
  nb::object fn = new_function_object(module, record);
  nb::object name = nb::steal(PyObject_GetAttrString(fn.ptr(), "__name__"));
  if (!name.is_valid()) throw nb::python_error();
  if (!PyUnicode_Check(name.ptr())) {
    raise_type_error(fmt::format("'{}' object is not an instance of 'str'",
                                 Py_TYPE(name.ptr())->tp_name));
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
  if (!text) throw nb::python_error();
  module_add(module, std::string_view(text, static_cast<std::size_t>(size)), fn);
  return fn;
}

void set_error_from_current_exception() noexcept {
  try {
    throw;
  } catch (nb::python_error& e) {
    e.restore();
  } catch (const nb::builtin_exception& e) {
    PyObject* cls = PyExc_RuntimeError;
    switch (e.type()) {
      case nb::exception_type::stop_iteration: cls = PyExc_StopIteration; break;
      case nb::exception_type::index_error: cls = PyExc_IndexError; break;
      case nb::exception_type::key_error: cls = PyExc_KeyError; break;
      case nb::exception_type::value_error: cls = PyExc_ValueError; break;
      case nb::exception_type::type_error: cls = PyExc_TypeError; break;
      case nb::exception_type::buffer_error: cls = PyExc_BufferError; break;
      case nb::exception_type::import_error: cls = PyExc_ImportError; break;
      case nb::exception_type::attribute_error: cls = PyExc_AttributeError; break;
      default: break;
    }
    PyErr_SetString(cls, e.what());
  } catch (const qv::Error& e) {
    set_engine_error(e);
  } catch (const qv::Panic& e) {
    set_panic(e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_panic(e.what());
  } catch (...) {
    set_panic("unknown native exception");
  }
  // A conversion that itself failed to set anything must not leave the caller without an
  // error to return.
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "native call failed without setting an exception");
  }
}

}  // namespace qv::py
