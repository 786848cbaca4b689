#include "python/indexing/attribute_fallback.h"

#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"

namespace qv::py {

nb::object missing_attribute_fallback(nb::handle obj, nb::handle name, std::string_view class_name) {
  nb::object getattribute = nb::module_::import_("builtins").attr("object").attr("__getattribute__");
  PyObject* found = PyObject_CallFunctionObjArgs(getattribute.ptr(), obj.ptr(), name.ptr(), nullptr);
  if (found != nullptr) return nb::steal(found);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
  nb::python_error err;
  const std::string text = py_str_text(err.value());
  if (text.find("has no attribute") == std::string::npos) {
    err.restore();
    throw nb::python_error();
  }
  raise_attribute_error(fmt::format("'{}' object has no attribute '{}'", class_name, py_str_text(name)));
}

}  // namespace qv::py
