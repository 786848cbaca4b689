// Fixed conversions for methods that document one exception class for every failure, and
// the deprecation warnings in fixed words. Conversions set the Python error and return it:
// `throw value_error("…");`.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

nb::python_error key_error(std::string_view text);
nb::python_error value_error(std::string_view text);
// ValueError with the error's display text, whatever its kind.
nb::python_error frame_error_as_value_error(const qv::Error& e);
// frame_error_to_value_error: IntCastingNaNError / TypeError for the two cast kinds.
nb::python_error frame_error_into_value_error(const qv::Error& e);
nb::python_error index_error_to_value_error(const qv::Error& e);
// TypeError "'set' type is unordered" for a set or frozenset (or subclass).
void reject_python_set(nb::handle obj);
// FutureWarning "The behavior of {cls}.{method} with all-NA values, …".
void warn_arg_extreme_na(std::string_view class_name, std::string_view method);
// FutureWarning "The provided callable {} is currently using {}.{}. …".
void warn_callable_alias(nb::handle callable, std::string_view owner, std::string_view method);
// PyErr_WarnEx at stack level 1 after the NUL-byte check; raises the warning machinery's error.
void emit_warning(nb::handle category, std::string_view message);

}  // namespace qv::py
