// Timestamps as text and back: strftime directives, the default and offset texts, zone
// abbreviations and month names, and the strict reader of timestamp texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/calendar.h"
#include "types/error.h"
#include "types/scalar_parse.h"
#include "types/time_text.h"

namespace qv::types {

// The wall-clock value formatted by the directives; `zone` feeds %z and %Z (nothing
// without one). Never fails.
std::string strftime_ns(std::int64_t local_ns, std::string_view format, const std::optional<StrftimeZone>& zone);
// A UTC instant formatted in a zone; without a zone, or one that does not resolve, the
// instant itself without zone fields.
std::string strftime_in_zone(std::int64_t instant_ns, std::string_view format,
                             std::optional<std::string_view> zone_text);
// "2024-07-01 02:00:00+02:00"; a zone text that does not resolve counts as offset 0.
std::string timestamp_text_with_offset(std::int64_t instant_ns, std::string_view zone_text);
// "CEST", "UTC", "UTC+05:30"; throws TzError for an unknown zone.
std::string zone_abbreviation_at(std::string_view zone_text, std::int64_t instant_ns);
// "January" … "December"; "NaT" for NaT.
std::string_view month_name_of_ns(std::int64_t ns);

// "2024-01-05T10:20:30.5+05:30", "2024-01-05 10:20:30Z", "2024-01-05": the instant
// (UTC when an offset is given) and the zone as written. Throws TypesError
// ValueNotParseable with the trimmed text and "Timestamp".
ZonedInstant parse_timestamp_text(std::string_view text);

// A sum outside the nanosecond range: both operands and the operation's name.
class TimestampOverflowError : public qv::Error {
 public:
  TimestampOverflowError(std::int64_t timestamp_ns, std::int64_t delta_ns, std::string operation);
  std::int64_t timestamp_ns() const { return timestamp_ns_; }
  std::int64_t delta_ns() const { return delta_ns_; }
  const std::string& operation() const { return operation_; }

 private:
  std::int64_t timestamp_ns_;
  std::int64_t delta_ns_;
  std::string operation_;
};

// NaT (without zone) when either side is NaT; keeps the zone otherwise. Throws
// TimestampOverflowError when the sum leaves the 64-bit range.
TimestampValue timestamp_add_timedelta_checked(const TimestampValue& t, std::int64_t delta_ns);

}  // namespace qv::types
