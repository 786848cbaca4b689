#include "python/io/io_errors.h"

#include <cerrno>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace io_errors_local {
nb::python_error set_and_fetch(PyObject* cls, const std::string& message) {
  PyErr_SetString(cls, message.c_str());
  return nb::python_error();
}
}  // namespace io_errors_local
}  // namespace

nb::python_error io_error_to_pyerr(const io::IoError& e) {
  using K = io::IoError::Kind;
  PyObject* cls = PyExc_ValueError;
  switch (e.kind()) {
    case K::Refused: cls = PyExc_NotImplementedError; break;
    case K::Io: cls = e.os_errno() == ENOENT ? PyExc_FileNotFoundError : PyExc_OSError; break;
    default: break;
  }
  return io_errors_local::set_and_fetch(cls, e.message());
}

nb::python_error os_error_to_pyerr(const io::IoError& e) {
  if (e.kind() != io::IoError::Kind::Io) return io_error_to_pyerr(e);
  return io_errors_local::set_and_fetch(PyExc_OSError, e.message());
}

}  // namespace qv::py
