// Display (scalar_fmt) and representation (scalar_to_string) of values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::types {

// Plain display: "1", "NaN", "Timestamp[0]", texts unquoted.
std::string scalar_fmt(const Scalar& value);
void scalar_fmt_into(std::string& out, const Scalar& value);
// Python-style representation: "1.0", "'a'", "nan".
std::string scalar_to_string(const Scalar& value);

std::string object_cell_display(const ObjectValue& payload);         // repr
std::string object_value_display_text(const ObjectValue& payload);   // table display
void object_value_fmt(std::string& out, const ObjectValue& payload);  // inside scalar_fmt

std::vector<std::string> scalar_strings(const std::vector<Scalar>& values);
std::vector<std::string> scalar_display_strings(const std::vector<Scalar>& values);

const char* interval_closed_name(IntervalClosed closed);
void interval_display_into(std::string& out, const IntervalValue& interval);
std::string interval_display(const IntervalValue& interval);
// "interval[float64, right]", "interval[int64]".
std::string interval_dtype_text(const DType& subtype, std::optional<IntervalClosed> closed);
void period_display_into(std::string& out, PeriodValue p);

}  // namespace qv::types
