// Text forms of durations, instants, periods, byte strings, and the text a value
// becomes when cast to Utf8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::types {

// Floored split of a nanosecond value into a day number and its clock fields, over the
// whole 64-bit range (NaT included).
struct ClockFields {
  std::int64_t days;
  std::int32_t hour;
  std::int32_t minute;
  std::int32_t second;
  std::int32_t subsec_ns;  // 0..999,999,999
};
ClockFields split_clock(std::int64_t ns);
// Nothing for 0; ".ffffff" for whole microseconds; ".fffffffff" otherwise.
void append_sub_second(std::string& out, std::int32_t subsec_ns);

// "1 days 02:03:04", "-1 days +23:59:59.999999999", "NaT".
std::string format_timedelta_ns(std::int64_t ns);
// "P1DT2H3M4.5S".
std::string format_duration_iso(std::int64_t ns);
// "3 days", or the full form when `full`.
std::string format_timedelta_days(std::int64_t ns, bool full);

enum class DatetimeTextLevel : std::uint8_t { Date = 0, Seconds = 1, Millis = 2, Micros = 3, Nanos = 4 };
std::string format_datetime_at_level(std::int64_t ns, DatetimeTextLevel level);
std::string format_zoned_timestamp_iso(const TimestampValue& t);

// "2024", "2024Q1", "2024-01", "1969-12-29/1970-01-04", "NaT".
std::string format_period_text(PeriodValue p);
void format_period_into(std::string& out, PeriodValue p);

// strftime-style directives over a local nanosecond value; `zone` feeds %z and %Z.
struct StrftimeZone {
  std::int32_t offset_seconds;
  std::string name;
};
void format_strftime(std::string& out, std::int64_t local_ns, std::string_view format,
                     const std::optional<StrftimeZone>& zone);
std::string format_datetime_strftime(std::int64_t ns, std::string_view format,
                                     std::optional<std::string_view> zone_text);
std::string format_timestamp_strftime(const TimestampValue& t, std::string_view format);
// "2024-01-05 00:00:00.500000": the wall-clock text of a Datetime64 cast to text.
std::string timestamp_default_text(std::int64_t ns);
// "2024-01-02 04:04:05+01:00" for a zoned instant (unknown zones count as offset 0).
std::string format_zoned_datetime_text(std::int64_t ns, std::string_view zone_text);

// b'…' with Python's escapes.
std::string bytes_repr(std::string_view bytes);

// The text a value becomes when cast to Utf8 ("None", "nan", "NaT", "True", …).
std::string scalar_cast_text(const Scalar& value);

}  // namespace qv::types
