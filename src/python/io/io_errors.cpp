#include "python/io/io_errors.h"

#include <cerrno>
#include <string>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace io_errors_local {

nb::python_error set_and_fetch(PyObject* cls, const std::string& message) {
  PyErr_SetString(cls, message.c_str());
  return nb::python_error();
}

// csv.Error made from the text alone; a failure on the way is the error returned.
nb::python_error csv_module_error(const std::string& message) {
  PyObject* csv = PyImport_ImportModule("csv");
  if (csv == nullptr) return nb::python_error();
  PyObject* cls = PyObject_GetAttrString(csv, "Error");
  Py_DECREF(csv);
  if (cls == nullptr) return nb::python_error();
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  PyObject* exc = text == nullptr ? nullptr : PyObject_CallOneArg(cls, text);
  Py_XDECREF(text);
  if (exc == nullptr) {
    Py_DECREF(cls);
    return nb::python_error();
  }
  PyErr_SetObject(cls, exc);
  Py_DECREF(exc);
  Py_DECREF(cls);
  return nb::python_error();
}

}  // namespace io_errors_local
}  // namespace

nb::python_error io_error_to_pyerr(const io::IoError& e) {
  using K = io::IoError::Kind;
  switch (e.kind()) {
    case K::FieldCountMismatch:
    case K::UnterminatedQuote:
      return io_errors_local::set_and_fetch(exception_class(ExcClass::ParserError).ptr(), e.message());
    case K::Orc:
    case K::DeferredReader:
    case K::Refused: return io_errors_local::set_and_fetch(PyExc_NotImplementedError, e.message());
    case K::CsvModuleError: return io_errors_local::csv_module_error(e.message());
    case K::Io:
      return io_errors_local::set_and_fetch(e.os_errno() == ENOENT ? PyExc_FileNotFoundError : PyExc_OSError,
                                            e.message());
    default: return io_errors_local::set_and_fetch(PyExc_ValueError, e.message());
  }
}

}  // namespace qv::py
