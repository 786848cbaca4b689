// Proleptic Gregorian calendar arithmetic over 64-bit day and nanosecond counts.
// Every split rounds toward minus infinity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::types {

// "±HH:MM": sign, two digits (hours ≤ 23), ":", two digits (minutes ≤ 59). `in_range`
// tells a well-shaped text with a too-large field apart from another shape.
struct UtcOffsetText {
  bool shaped = false;
  bool in_range = false;
  std::int32_t seconds = 0;  // east of UTC
};
inline UtcOffsetText read_utc_offset(std::string_view s) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  UtcOffsetText out;
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || !digit(s[1]) || !digit(s[2]) || s[3] != ':' || !digit(s[4]) ||
      !digit(s[5])) {
    return out;
  }
  out.shaped = true;
  const int hours = (s[1] - '0') * 10 + (s[2] - '0');
  const int minutes = (s[4] - '0') * 10 + (s[5] - '0');
  if (hours > 23 || minutes > 59) return out;
  out.in_range = true;
  out.seconds = (s[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return out;
}

// Calendar names: months from January, weekdays from Monday, and their upper-case codes.
inline constexpr std::string_view kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::string_view kWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};
inline constexpr std::string_view kMonthCodes[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
inline constexpr std::string_view kWeekdayCodes[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMinute = 60 * kNanosPerSecond;
inline constexpr std::int64_t kNanosPerHour = 60 * kNanosPerMinute;
inline constexpr std::int64_t kNanosPerDay = 24 * kNanosPerHour;

// Division and remainder rounding toward minus infinity (b > 0).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;  // never overflows, unlike a - floor_div(a, b) * b near INT64_MIN
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

struct CivilDate {
  std::int64_t year;
  std::uint32_t month;  // 1..12
  std::uint32_t day;    // 1..31
};

// Days since 1970-01-01 → civil date, by 400-year eras of 146,097 days.
CivilDate civil_from_days(std::int64_t days);
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);
bool is_leap_year(std::int64_t year);

// Day number and time of day of a nanosecond instant (time of day in [0, day)).
struct DaySplit {
  std::int64_t days;
  std::int64_t nanos_of_day;
};
constexpr DaySplit split_day(std::int64_t ns) {
  std::int64_t d = ns / kNanosPerDay;
  std::int64_t r = ns % kNanosPerDay;
  if (r < 0) {
    r += kNanosPerDay;
    --d;
  }
  return {d, r};
}

// An instant with the zone text the user wrote ("UTC", "+05:30", an IANA name).
struct TimestampValue {
  std::int64_t ns;
  std::optional<std::string> zone;
};

}  // namespace qv::types
