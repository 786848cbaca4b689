// Type-check and borrow failures as Python exceptions, and PrettyDict objects.
#include "python/module/objects.h"

#include <string>

#include <fmt/format.h>

#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "types/error.h"

namespace qv::py {

void raise_already_mutably_borrowed() {
  PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
  throw nb::python_error();
}

void raise_already_borrowed() {
  PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
  throw nb::python_error();
}

void raise_class_mismatch(nb::handle obj, ClassId id) {
  std::string msg;
  if (!obj.is_valid() || obj.is_none()) {
    msg = fmt::format("'None' is not an instance of '{}'", class_python_name(id));
  } else {
    std::string type_name = "<failed to extract type name>";
    if (PyObject* qual = PyType_GetQualName(Py_TYPE(obj.ptr()))) {
      Py_ssize_t n = 0;
      if (const char* s = PyUnicode_AsUTF8AndSize(qual, &n)) type_name.assign(s, n);
      Py_DECREF(qual);
    }
    PyErr_Clear();
    msg = fmt::format("'{}' object is not an instance of '{}'", type_name,
                      class_python_name(id));
  }
  PyErr_SetString(PyExc_TypeError, msg.c_str());
  throw nb::python_error();
}

void raise_arg_not_convertible(nb::handle value, std::string_view arg_name, std::string_view class_name) {
  raise_arg_error(arg_name, fmt::format("'{}' object cannot be converted to '{}'", type_name_of(value), class_name));
}

nb::object new_pretty_dict() {
  auto* type = reinterpret_cast<PyTypeObject*>(type_object(ClassId::PrettyDict).ptr());
  // The class refuses calls from Python; native code allocates through dict's own tp_new.
  nb::object args = nb::steal(PyTuple_New(0));
  QV_CHECK(args.is_valid(), "could not create an empty argument tuple");
  PyObject* obj = PyDict_Type.tp_new(type, args.ptr(), nullptr);
  if (!obj) throw nb::python_error();
  return nb::steal(obj);
}

}  // namespace qv::py
