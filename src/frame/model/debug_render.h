// Structural debug texts of values, labels and engine errors, shown inside messages
// ("Unable to parse Utf8(\"x\")") and in fatal internal errors. They name the kind of
// the value; they are never display texts.
#pragma once

#include <string>
#include <string_view>

#include "index/index_errors.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::frame {

// "\"a\\\"b\"": quote and backslash escaped, \t \r \n \0, other non-printable
// characters as \u{hex}; printable non-ASCII kept.
std::string debug_text(std::string_view text);
// "1.0", "-0.0", "1e16", "2.5e-7", "NaN", "inf".
std::string f64_debug(double x);
// "OrderedF64(1.5)".
std::string ordered_f64_debug(double x);
// "Period { ordinal: 600, freq: Monthly }".
std::string period_debug(const types::PeriodValue& period);
// "Interval { left: 0.0, right: 1.0, closed: Right, subtype: Float64 }".
std::string interval_debug(const types::IntervalValue& interval);
// The object's display text, unquoted.
std::string object_value_debug(const types::ObjectValue& value);

// "Int64(5)", "Float64(NaN)", "Null(NaN)", "Datetime64(1577836800000000000)".
std::string scalar_debug_text(const types::Scalar& value);
// As for scalars; a Float64 label shows "Float64(OrderedF64(1.5))".
std::string label_debug_text(const types::IndexLabel& label);

// "Unknown(\"Mars/Base\")".
std::string tz_error_debug(const types::TzError& error);
// "OutOfBounds { position: 5, length: 3 }", "TimeZone(Unknown(\"X\"))".
std::string index_error_debug(const index::IndexEngineError& error);
// "InvalidCast { from: Utf8, to: Int64 }".
std::string types_error_debug(const types::TypesError& error);

}  // namespace qv::frame
