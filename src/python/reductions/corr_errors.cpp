#include "python/reductions/corr_errors.h"

#include <string>
#include <string_view>

#include "frame/model/frame_error.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace corr_errors_local {

constexpr std::string_view kConvertFloat = "could not convert string to float";

// The error's own text, without the prefix a rejection is displayed with.
std::string bare_text(const qv::Error& e) {
  if (const auto* f = dynamic_cast<const frame::FrameError*>(&e);
      f != nullptr && f->kind() == frame::FrameError::Kind::CompatibilityRejected)
    return f->text();
  if (dynamic_cast<const qv::CompatibilityRejected*>(&e) != nullptr) return e.message();
  return frame::frame_error_display(e);
}

}  // namespace corr_errors_local
}  // namespace

nb::python_error groupby_error_to_pyerr(const qv::Error& e) {
  const std::string text = corr_errors_local::bare_text(e);
  if (!std::string_view(text).starts_with(corr_errors_local::kConvertFloat)) return engine_error_to_pyerr(e);
  PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (message != nullptr) {
    PyErr_SetObject(PyExc_ValueError, message);
    Py_DECREF(message);
  }
  return nb::python_error();
}

}  // namespace qv::py
