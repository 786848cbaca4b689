// Calendar fields of instants and durations, and small instant and period arithmetic.
//
// Instants are read as stored (the zone of a TimestampValue is not applied); NaT gives
// none. Every split into days rounds toward minus infinity.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::types {

// Monday = 0 … Sunday = 6.
std::optional<std::uint32_t> datetime_weekday(const TimestampValue& t);
// 1 … 366.
std::optional<std::uint32_t> datetime_day_of_year(const TimestampValue& t);
// 28 … 31.
std::optional<std::uint32_t> timestamp_month_length(const TimestampValue& t);
std::optional<bool> datetime_is_month_end(const TimestampValue& t);
// ISO 8601 week number, 1 … 53.
std::optional<std::uint32_t> datetime_iso_week(const TimestampValue& t);

// The same fields under their getter names.
inline std::optional<std::uint32_t> day_of_year(const TimestampValue& t) { return datetime_day_of_year(t); }
inline std::optional<std::uint32_t> daysinmonth(const TimestampValue& t) { return timestamp_month_length(t); }

// Components of a duration: whole days (negative for negative durations) and the
// non-negative time of day that remains.
std::optional<std::int64_t> timedelta_days(std::int64_t ns);
std::optional<std::int64_t> timedelta_seconds(std::int64_t ns);       // 0 … 86399
std::optional<std::int64_t> timedelta_microseconds(std::int64_t ns);  // 0 … 999999
std::optional<std::int64_t> timedelta_nanoseconds(std::int64_t ns);   // 0 … 999
// False for NaT.
bool timedelta_has_time_of_day(std::int64_t ns);

// NaT (without zone) when either side is NaT or the sum overflows.
TimestampValue timestamp_add_timedelta(const TimestampValue& t, std::int64_t delta_ns);
// Midnight of the stored instant's day, keeping the zone.
TimestampValue timestamp_normalize(const TimestampValue& t);
// Seconds since the epoch rounded to whole microseconds in decimal; throws
// TypesError::value_is_missing for NaT.
double timestamp_posix_seconds(const TimestampValue& t);

// Unordered when the frequencies differ.
std::partial_ordering period_cmp(const PeriodValue& a, const PeriodValue& b);
// a − b in periods (saturating), none when the frequencies differ.
std::optional<std::int64_t> period_sub(const PeriodValue& a, const PeriodValue& b);

}  // namespace qv::types
