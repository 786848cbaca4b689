// The module's own exception classes and the ways native code raises Python errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The central conversion of an engine error into a Python exception: sets the error
// indicator (class by the error's category, message by its display text, the fixed special
// cases). Never throws.
void set_engine_error(const qv::Error& e);
// Sets the panic exception with the panic's message.
void set_panic(std::string_view message);
// set_engine_error, then throw nb::python_error.
[[noreturn]] void raise_engine_error(const qv::Error& e);

// Installs the translators that turn qv::Error and qv::Panic escaping a binding into Python
// exceptions; idempotent, once per process.
void install_error_translators();

}  // namespace qv::py
