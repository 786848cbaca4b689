// The module's own exception classes and the ways native code raises Python errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nanobind/nanobind.h>

#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

// The 28 exception and warning classes, created once per process at first request.
enum class ExcClass : std::uint8_t {
  ParserError, MergeError, NullFrequencyError, OutOfBoundsDatetime, OutOfBoundsTimedelta,
  DateParseError, EmptyDataError, IncompatibleFrequency, DataError, UnsortedIndexError,
  SettingWithCopyError, SpecificationError, UndefinedVariableError, UnsupportedFunctionCall,
  DatabaseError, DuplicateLabelError, IndexingError, IntCastingNaNError, InvalidIndexError,
  AbstractMethodError, DtypeWarning, CategoricalConversionWarning, ChainedAssignmentError,
  SettingWithCopyWarning, PerformanceWarning, ParserWarning, IncompatibilityWarning,
  AttributeConflictWarning,
};
inline constexpr std::size_t kExcClassCount =
    static_cast<std::size_t>(ExcClass::AttributeConflictWarning) + 1;

// The class object (borrowed; the process keeps it).
nb::handle exception_class(ExcClass c);
// The module's panic exception (a BaseException subclass), created once per process.
nb::handle panic_exception_class();

// Sets the Python error and throws nb::python_error, which every binding entry re-raises.
[[noreturn]] void raise_py(nb::handle exc_class, std::string_view message);
[[noreturn]] void raise_py(ExcClass c, std::string_view message);
[[noreturn]] inline void raise_type_error(std::string_view m) { raise_py(PyExc_TypeError, m); }
[[noreturn]] inline void raise_value_error(std::string_view m) { raise_py(PyExc_ValueError, m); }
[[noreturn]] inline void raise_key_error(std::string_view m) { raise_py(PyExc_KeyError, m); }
[[noreturn]] inline void raise_index_error(std::string_view m) { raise_py(PyExc_IndexError, m); }
[[noreturn]] inline void raise_not_implemented(std::string_view m) {
  raise_py(PyExc_NotImplementedError, m);
}
[[noreturn]] inline void raise_overflow_error(std::string_view m) {
  raise_py(PyExc_OverflowError, m);
}
[[noreturn]] inline void raise_runtime_error(std::string_view m) {
  raise_py(PyExc_RuntimeError, m);
}
[[noreturn]] inline void raise_attribute_error(std::string_view m) {
  raise_py(PyExc_AttributeError, m);
}

// Sets `exc_class(arg)` as the Python error: the one argument is kept as it is, even None or
// a tuple (a missing label as KeyError's argument).
void set_error_with_arg(nb::handle exc_class, nb::handle arg);

// The central conversion of an engine error into a Python exception: sets the error
// indicator (class by the error's category, message by its display text, the fixed special
// cases). Never throws.
void set_engine_error(const qv::Error& e);
// Sets the panic exception with the panic's message.
void set_panic(std::string_view message);
// set_engine_error, then throw nb::python_error.
[[noreturn]] void raise_engine_error(const qv::Error& e);

// The class and message an engine error becomes at the Python boundary. The category is the
// one set where the error was raised; only errors raised without one (a bare
// CompatibilityRejected) are classified from the words of their text.
struct EngineErrorClass {
  ErrorCategory category;
  std::string message;
};
EngineErrorClass classify_engine_error(const qv::Error& e);
// The display text of any engine error; a rejection raised below the frame layer (without a
// category) shows the same "compatibility gate rejected operation: " prefix as a frame one.
std::string engine_error_display(const qv::Error& e);
// The built-in class of a category (borrowed).
nb::handle category_exception_class(ErrorCategory c);

// The converters set the Python error and return it as a C++ exception: `throw
// engine_error_to_pyerr(e);`. None of them throws by itself.
nb::python_error engine_error_to_pyerr(const qv::Error& e);

// Runs an engine call, raising its failure as the Python exception of that error.
template <class F>
decltype(auto) with_engine_errors(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}
// Index failures called directly: an out-of-range position as IndexError, a missing label
// as KeyError carrying the label as a Python object, time-zone errors through
// tz_error_to_pyerr, others TypeError or ValueError.
nb::python_error index_error_to_pyerr(const qv::Error& e);
// pytz.exceptions' class when pytz imports, else KeyError (unknown zone) / ValueError.
nb::python_error tz_error_to_pyerr(const qv::Error& e);
// ValueError with the error's text, always.
nb::python_error column_error_to_pyerr(const qv::Error& e);
// Conversions: a cast of missing values to integer becomes IntCastingNaNError, an
// unsupported cast TypeError, everything else ValueError.
nb::python_error frame_error_to_value_error(const qv::Error& e);
// KeyError with the error's text, always.
nb::python_error frame_error_to_key_error(const qv::Error& e);
// Axis replacement: a length mismatch becomes "Length mismatch: Expected axis has …";
// everything else goes through engine_error_to_pyerr.
nb::python_error length_mismatch_to_pyerr(const qv::Error& e);

// Installs the translators that turn qv::Error and qv::Panic escaping a binding into Python
// exceptions; idempotent, once per process.
void install_error_translators();

}  // namespace qv::py
