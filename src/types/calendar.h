// Proleptic Gregorian calendar arithmetic over 64-bit day and nanosecond counts.
// Every split rounds toward minus infinity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::types {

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
