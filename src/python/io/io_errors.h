// File-format errors at the Python boundary.
#pragma once

#include <nanobind/nanobind.h>

#include "io/io_error.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace nb = nanobind;

// Sets and returns the Python error of a file-format error, chosen by its kind alone:
// ParserError for field-count and unterminated-quote errors; NotImplementedError for ORC,
// deferred readers and refusals; csv.Error for the csv-module rules; FileNotFoundError for a
// missing file and OSError for other system failures; ValueError otherwise. The message is
// the error's text and the exception's only argument. `throw io_error_to_pyerr(e);`
nb::python_error io_error_to_pyerr(const io::IoError& e);

// Runs an engine call; its file-format and engine errors leave as Python exceptions.
template <class F>
auto with_io_errors(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
