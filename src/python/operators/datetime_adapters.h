// One datetime text or one period run through the engine's vector conversions, for the
// scalar classes that need a single value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/scalar.h"

namespace qv::py {

struct ParsedDatetime {
  std::optional<std::string> zone;  // the zone of a zone-aware result
  std::int64_t ns = 0;              // nanoseconds since the epoch
};

// DateParseError "Unknown datetime string format, unable to parse: {}" for a text that does
// not read as one instant.
ParsedDatetime py_parse_datetime_string(std::string_view text);

// The period at another frequency; `freq` and `how` go to the period conversion unchanged.
// The missing period comes back as it is. ValueError with the conversion's message.
types::PeriodValue period_asfreq_value(const types::PeriodValue& period, std::string_view freq, std::string_view how);

}  // namespace qv::py
