// The shared refusals, keyword checks, axis reading and warnings of the Python methods.
// Each check raises (nb::python_error) on its first failure and returns normally when the
// call passes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// NotImplementedError "{} is not supported by quorvin yet".
nb::python_error not_supported_error(std::string_view call_form);
[[noreturn]] void raise_not_supported(std::string_view call_form);

struct DefaultedArg {
  std::string_view name;
  bool at_default;
};
// The first argument not at its default: NotImplementedError for "{function}({name}=...)".
void reject_unsupported_kwargs(std::string_view function, std::initializer_list<DefaultedArg> args);
// `kwargs` may be an invalid handle (none given). Keys outside `accepted` whose value is not
// None are refused like reject_unsupported_kwargs.
void reject_kwargs_not_supported(std::string_view function, nb::handle kwargs,
                                 std::initializer_list<std::string_view> accepted);
// The array-protocol keywords (out, axes, mode, dtype, where, initial, keepdims): accepted
// when None (keepdims also False); any other keyword is a TypeError.
void check_unexpected_kwargs(std::string_view function, nb::handle kwargs);

// 0 or 1; nothing when `axis` is an invalid handle (not given). ValueError "No axis named {}
// for object type {}".
std::optional<int> parse_axis(nb::handle axis, std::string_view type_name);

// Python warnings at stack level 1; an error of the warning machinery is raised.
void warn_future(std::string_view text);
void warn_user(std::string_view text);
void warn_with(nb::handle category, std::string_view text);

// to_datetime's warning about the format it inferred: nothing when a format or unit was
// given; else the day-first text, else the fall-back text, as one UserWarning.
struct DatetimeWarningContext {
  bool format_given = false;
  bool unit_given = false;
  bool dayfirst = false;
};
void warn_datetime_format_inference(const DatetimeWarningContext& context,
                                    std::span<const types::Scalar> values);
// The two texts (none when no warning is due).
std::optional<std::string> datetime_dayfirst_warning_text(std::span<const types::Scalar> values, bool dayfirst);
std::optional<std::string> datetime_format_fallback_warning_text(std::span<const types::Scalar> values,
                                                                 bool dayfirst);

}  // namespace qv::py
