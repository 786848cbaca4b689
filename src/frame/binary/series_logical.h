// Boolean algebra on Series in the engine: three-valued OR and AND of two boolean
// Series matched by row label, NOT of one, the boolean-operand check, and the retyping
// that where and mask give their result.
#pragma once

#include <string_view>

#include "frame/model/series.h"

namespace qv::frame {

// Passes for a Bool or nullable boolean column, or for values that are all booleans or
// nulls; else CompatibilityRejected "boolean series required for {}; found dtype {}".
void require_boolean_series(const Series& series, std::string_view op_name);

// A missing value (or a label one side lacks) follows Kleene logic: True OR missing is
// True, False AND missing is False, anything else with a missing value is missing.
Series series_or(const Series& left, const Series& right);
Series series_and(const Series& left, const Series& right);
// Named "~" followed by the operand's name; missing rows stay missing.
Series series_not(const Series& series);

// The result's values coerced towards the target's values column (where/mask).
Series series_coerce_like(const Series& target, Series result);

}  // namespace qv::frame
