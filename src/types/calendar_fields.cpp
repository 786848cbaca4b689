#include "types/calendar_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "types/types_error.h"

namespace qv::types {

namespace {

constexpr std::uint32_t kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::uint32_t monday_weekday_of_days(std::int64_t days) {
  return static_cast<std::uint32_t>(floor_mod(days + 3, 7));  // 1970-01-01 was a Thursday
}

std::uint32_t day_of_year_of(const CivilDate& date) {
  std::uint32_t n = kDaysBeforeMonth[date.month - 1] + date.day;
  if (date.month > 2 && is_leap_year(date.year)) ++n;
  return n;
}

std::int64_t iso_p(std::int64_t y) { return y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400); }

std::uint32_t iso_weeks_in_year(std::int64_t y) {
  return (floor_mod(iso_p(y), 7) == 4 || floor_mod(iso_p(y - 1), 7) == 3) ? 53 : 52;
}

std::optional<CivilDate> civil_of(const TimestampValue& t) {
  if (t.ns == kNaT) return std::nullopt;
  return civil_from_days(split_day(t.ns).days);
}

TimestampValue nat_value() { return TimestampValue{kNaT, std::nullopt}; }

}  // namespace

std::optional<std::uint32_t> datetime_weekday(const TimestampValue& t) {
  if (t.ns == kNaT) return std::nullopt;
  return monday_weekday_of_days(split_day(t.ns).days);
}

std::optional<std::uint32_t> datetime_day_of_year(const TimestampValue& t) {
  const std::optional<CivilDate> date = civil_of(t);
  if (!date) return std::nullopt;
  return day_of_year_of(*date);
}

std::optional<std::uint32_t> timestamp_month_length(const TimestampValue& t) {
  const std::optional<CivilDate> date = civil_of(t);
  if (!date) return std::nullopt;
  return days_in_month(date->year, date->month);
}

std::optional<bool> datetime_is_month_end(const TimestampValue& t) {
  const std::optional<CivilDate> date = civil_of(t);
  if (!date) return std::nullopt;
  return date->day == *days_in_month(date->year, date->month);
}

std::optional<std::uint32_t> datetime_iso_week(const TimestampValue& t) {
  if (t.ns == kNaT) return std::nullopt;
  const std::int64_t days = split_day(t.ns).days;
  const CivilDate date = civil_from_days(days);
  const std::int64_t w = monday_weekday_of_days(days);
  const std::int64_t n = day_of_year_of(date);
  const std::int64_t week = (n - w + 9) / 7;  // n − w + 9 ≥ 4
  if (week < 1) return iso_weeks_in_year(date.year - 1);
  if (week > iso_weeks_in_year(date.year)) return 1;
  return static_cast<std::uint32_t>(week);
}

std::optional<std::int64_t> timedelta_days(std::int64_t ns) {
  if (ns == kNaT) return std::nullopt;
  return split_day(ns).days;
}

std::optional<std::int64_t> timedelta_seconds(std::int64_t ns) {
  if (ns == kNaT) return std::nullopt;
  return split_day(ns).nanos_of_day / kNanosPerSecond;
}

std::optional<std::int64_t> timedelta_microseconds(std::int64_t ns) {
  if (ns == kNaT) return std::nullopt;
  return floor_mod(ns, kNanosPerSecond) / 1000;
}

std::optional<std::int64_t> timedelta_nanoseconds(std::int64_t ns) {
  if (ns == kNaT) return std::nullopt;
  return floor_mod(ns, 1000);
}

bool timedelta_has_time_of_day(std::int64_t ns) {
  return ns != kNaT && split_day(ns).nanos_of_day != 0;
}

TimestampValue timestamp_add_timedelta(const TimestampValue& t, std::int64_t delta_ns) {
  if (t.ns == kNaT || delta_ns == kNaT) return nat_value();
  std::int64_t sum;
  // A sum landing exactly on the NaT payload is NaT too, and carries no zone either.
  if (__builtin_add_overflow(t.ns, delta_ns, &sum) || sum == kNaT) return nat_value();
  return TimestampValue{sum, t.zone};
}

TimestampValue timestamp_normalize(const TimestampValue& t) {
  if (t.ns == kNaT) return nat_value();
  std::int64_t midnight;
  if (__builtin_mul_overflow(split_day(t.ns).days, kNanosPerDay, &midnight) || midnight == kNaT) {
    return nat_value();
  }
  return TimestampValue{midnight, t.zone};
}

double timestamp_posix_seconds(const TimestampValue& t) {
  if (t.ns == kNaT) throw TypesError::value_is_missing(NullKind::NaT);
  // Through a six-decimal text, so the value is rounded to microseconds in decimal.
  const std::string text = fmt::format("{:.6f}", static_cast<double>(t.ns) / 1e9);
  double seconds = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), seconds);
  return seconds;
}

std::partial_ordering period_cmp(const PeriodValue& a, const PeriodValue& b) {
  if (!(a.freq == b.freq)) return std::partial_ordering::unordered;
  return a.ordinal <=> b.ordinal;
}

std::optional<std::int64_t> period_sub(const PeriodValue& a, const PeriodValue& b) {
  if (!(a.freq == b.freq)) return std::nullopt;
  std::int64_t diff;
  if (__builtin_sub_overflow(a.ordinal, b.ordinal, &diff)) return b.ordinal < 0 ? INT64_MAX : INT64_MIN;
  return diff;
}

}  // namespace qv::types
