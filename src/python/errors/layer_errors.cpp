#include "python/errors/layer_errors.h"

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "python/errors/py_errors.h"
#include "python/convert/py_str.h"

namespace qv::py {

namespace {

nb::python_error set_text(PyObject* cls, std::string_view text) {
  nb::object s = nb::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!s.is_valid()) return nb::python_error();
  PyErr_SetObject(cls, s.ptr());
  return nb::python_error();
}

}  // namespace

nb::python_error key_error(std::string_view text) { return set_text(PyExc_KeyError, text); }
nb::python_error value_error(std::string_view text) { return set_text(PyExc_ValueError, text); }

nb::python_error frame_error_as_value_error(const qv::Error& e) {
  return set_text(PyExc_ValueError, engine_error_display(e));
}

nb::python_error frame_error_into_value_error(const qv::Error& e) { return frame_error_to_value_error(e); }

nb::python_error index_error_to_value_error(const qv::Error& e) { return set_text(PyExc_ValueError, e.message()); }

void reject_python_set(nb::handle obj) {
  if (PyAnySet_Check(obj.ptr())) throw set_text(PyExc_TypeError, "'set' type is unordered");
}

void emit_warning(nb::handle category, std::string_view message) {
  if (const void* nul = std::memchr(message.data(), '\0', message.size())) {
    const auto at = static_cast<const char*>(nul) - message.data();
    throw set_text(PyExc_ValueError, fmt::format("nul byte found in provided data at position: {}", at));
  }
  const std::string text(message);
  if (PyErr_WarnEx(category.ptr(), text.c_str(), 1) != 0) throw nb::python_error();
}

void warn_arg_extreme_na(std::string_view class_name, std::string_view method) {
  emit_warning(PyExc_FutureWarning,
               fmt::format("The behavior of {}.{} with all-NA values, or any-NA and skipna=False, is deprecated. In a "
                           "future version this will raise ValueError",
                           class_name, method));
}

void warn_callable_alias(nb::handle callable, std::string_view owner, std::string_view method) {
  const std::string text = py_str_text(callable);
  emit_warning(PyExc_FutureWarning,
               fmt::format("The provided callable {} is currently using {}.{}. In a future version of dizuro, the "
                           "provided callable will be used directly. To keep current behavior pass the string "
                           "\"{}\" instead.",
                           text, owner, method, method));
}

}  // namespace qv::py
