#include "index/period_index.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <tuple>

#include "index/index_errors.h"
#include "index/period_ordinals.h"
#include "types/calendar.h"

namespace qv::index {

namespace {

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;
using types::kNaT;
using types::PeriodFreqKind;

constexpr const char* kAnnualNames[] = {"Y-JAN", "Y-FEB", "Y-MAR", "Y-APR", "Y-MAY", "Y-JUN",
                                        "Y-JUL", "Y-AUG", "Y-SEP", "Y-OCT", "Y-NOV", "Y-DEC"};
constexpr const char* kQuarterlyNames[] = {"Q-JAN", "Q-FEB", "Q-MAR", "Q-APR", "Q-MAY", "Q-JUN",
                                           "Q-JUL", "Q-AUG", "Q-SEP", "Q-OCT", "Q-NOV", "Q-DEC"};
constexpr const char* kWeeklyNames[] = {"W-MON", "W-TUE", "W-WED", "W-THU", "W-FRI", "W-SAT", "W-SUN"};

[[noreturn]] void conversion_failed(std::string_view reason) {
  throw IndexEngineError::invalid_argument(fmt::format("PeriodIndex timestamp conversion failed: {}", reason));
}

// Months added to a fiscal ordinal's month count: 0 for December, 11 for January.
std::int64_t anchor_shift(std::uint8_t month) { return (12 - month % 12) % 12; }

std::int64_t weekly_offset(std::uint8_t weekday) { return (weekday % 7 + 1) % 7; }

std::int64_t days_to_ns(std::int64_t days) {
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(days, kNanosPerDay, &ns)) conversion_failed("nanosecond timestamp overflow");
  return ns;
}

std::int64_t month_start_ns(std::int64_t month_number) {
  const std::int64_t year = 1970 + floor_div(month_number, 12);  // |month_number| / 12 leaves room for 1970
  if (year < INT32_MIN || year > INT32_MAX) conversion_failed("year out of range");
  return days_to_ns(types::days_from_civil(year, static_cast<std::uint32_t>(floor_mod(month_number, 12) + 1), 1));
}

// `days` days after the day `base` (days since 1970-01-01).
std::int64_t day_offset_ns(std::int64_t base, std::int64_t days) {
  std::int64_t seconds = 0;
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &seconds)) conversion_failed("day offset overflow");
  std::int64_t total = 0;
  if (__builtin_add_overflow(base, days, &total)) conversion_failed("date overflow");
  return days_to_ns(total);
}

std::int64_t scaled_ordinal(std::int64_t ordinal, std::int64_t unit, const char* overflow) {
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(ordinal, unit, &ns)) conversion_failed(overflow);
  return ns;
}

std::int64_t midnight_of(std::int64_t ns) { return days_to_ns(floor_div(ns, kNanosPerDay)); }

// One nanosecond before the start of the following period.
std::int64_t period_last_ns(PeriodValue p) {
  std::int64_t next = 0;
  if (__builtin_add_overflow(p.ordinal, std::int64_t{1}, &next)) conversion_failed("period ordinal overflow");
  const std::int64_t start = period_start(next, p.freq);
  if (start == INT64_MIN) conversion_failed("nanosecond timestamp overflow");
  return start - 1;
}

// Representative instants of all periods, stopping at the first failure.
std::vector<std::int64_t> field_instants(const PeriodIndex& index) {
  std::vector<std::int64_t> out;
  out.reserve(index.periods.size());
  for (const PeriodValue& p : index.periods) out.push_back(period_field_instant(p));
  return out;
}

// (kind, anchor for the anchored kinds, ordinal): the order and identity of periods.
std::tuple<std::uint8_t, std::uint8_t, std::int64_t> period_key(const PeriodValue& p) {
  return {static_cast<std::uint8_t>(p.freq.kind), p.freq.uses_anchor() ? p.freq.anchor : std::uint8_t{0}, p.ordinal};
}

int period_order(const PeriodValue& a, const PeriodValue& b) {
  const auto ka = period_key(a);
  const auto kb = period_key(b);
  return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

std::optional<PeriodFreq> shown_freq(const PeriodIndex& index) {
  if (!index.periods.empty()) return index.periods.front().freq;
  return index.freq;
}

}  // namespace

std::string_view period_freq_name(PeriodFreq freq) {
  switch (freq.kind) {
    case PeriodFreqKind::Annual: return kAnnualNames[(freq.anchor + 11) % 12];
    case PeriodFreqKind::Quarterly: return kQuarterlyNames[(freq.anchor + 11) % 12];
    case PeriodFreqKind::Monthly: return "M";
    case PeriodFreqKind::Weekly: return kWeeklyNames[freq.anchor % 7];
    case PeriodFreqKind::Daily: return "D";
    case PeriodFreqKind::Business: return "B";
    case PeriodFreqKind::Hourly: return "h";
    case PeriodFreqKind::Minutely: return "min";
    case PeriodFreqKind::Secondly: return "s";
    case PeriodFreqKind::Milliseconds: return "ms";
    case PeriodFreqKind::Microseconds: return "us";
    case PeriodFreqKind::Nanoseconds: return "ns";
  }
  QV_PANIC("period frequency kind is known");
}

std::int64_t period_start(std::int64_t ordinal, PeriodFreq freq) {
  switch (freq.kind) {
    case PeriodFreqKind::Annual:
    case PeriodFreqKind::Quarterly: {
      const std::int64_t months_per = freq.kind == PeriodFreqKind::Annual ? 12 : 3;
      std::int64_t months = 0;
      if (__builtin_mul_overflow(ordinal, months_per, &months) ||
          __builtin_sub_overflow(months, anchor_shift(freq.anchor), &months))
        conversion_failed("fiscal ordinal overflow");
      return month_start_ns(months);
    }
    case PeriodFreqKind::Monthly: return month_start_ns(ordinal);
    case PeriodFreqKind::Weekly: {
      std::int64_t days = 0;
      if (__builtin_mul_overflow(ordinal, std::int64_t{7}, &days) ||
          __builtin_add_overflow(days, weekly_offset(freq.anchor), &days))
        conversion_failed("weekly ordinal overflow");
      return day_offset_ns(-10, days);  // 1969-12-22, a Monday
    }
    case PeriodFreqKind::Daily: return day_offset_ns(0, ordinal);
    case PeriodFreqKind::Business: {
      static constexpr std::int64_t kDayOfWeek[] = {0, 1, 4, 5, 6};
      std::int64_t days = 0;
      if (__builtin_mul_overflow(floor_div(ordinal, 5), std::int64_t{7}, &days) ||
          __builtin_add_overflow(days, kDayOfWeek[floor_mod(ordinal, 5)], &days))
        conversion_failed("business-day ordinal overflow");
      return day_offset_ns(0, days);
    }
    case PeriodFreqKind::Hourly: return scaled_ordinal(ordinal, types::kNanosPerHour, "hourly ordinal overflow");
    case PeriodFreqKind::Minutely: return scaled_ordinal(ordinal, types::kNanosPerMinute, "minutely ordinal overflow");
    case PeriodFreqKind::Secondly: return scaled_ordinal(ordinal, types::kNanosPerSecond, "secondly ordinal overflow");
    case PeriodFreqKind::Milliseconds: return scaled_ordinal(ordinal, 1'000'000, "millisecond ordinal overflow");
    case PeriodFreqKind::Microseconds: return scaled_ordinal(ordinal, 1'000, "microsecond ordinal overflow");
    case PeriodFreqKind::Nanoseconds: return ordinal;
  }
  QV_PANIC("period frequency kind is known");
}

std::int64_t period_field_instant(PeriodValue p) {
  if (p.ordinal == kNaT) return kNaT;
  if (static_cast<std::uint8_t>(p.freq.kind) <= static_cast<std::uint8_t>(PeriodFreqKind::Daily))
    return midnight_of(period_last_ns(p));
  return period_start(p.ordinal, p.freq);
}

std::int32_t period_qyear(PeriodValue p) {
  if (p.ordinal == kNaT) return -1;
  if (p.freq.kind == PeriodFreqKind::Quarterly) {
    const std::int64_t year = floor_div(p.ordinal, 4) + 1970;
    if (year < INT32_MIN || year > INT32_MAX) conversion_failed("qyear out of range");
    return static_cast<std::int32_t>(year);
  }
  std::int64_t last = 0;
  if (p.freq.kind == PeriodFreqKind::Business) {
    // The last nanosecond of the business day itself, not of the weekend after a Friday.
    if (__builtin_add_overflow(period_start(p.ordinal, p.freq), kNanosPerDay - 1, &last))
      conversion_failed("nanosecond timestamp overflow");
  } else {
    last = period_last_ns(p);
  }
  return static_cast<std::int32_t>(types::civil_from_days(floor_div(last, kNanosPerDay)).year);
}

std::int64_t datetime_to_period_ordinal(std::int64_t ns, PeriodFreq freq) {
  if (ns == kNaT)
    throw IndexEngineError::invalid_argument(
        fmt::format("DatetimeIndex to_period failed: invalid or NaT datetime nanos {}", ns));
  const std::int64_t days = floor_div(ns, kNanosPerDay);
  const types::CivilDate date = types::civil_from_days(days);
  const std::int64_t months = 12 * (date.year - 1970) + static_cast<std::int64_t>(date.month) - 1;
  switch (freq.kind) {
    case PeriodFreqKind::Annual: return floor_div(months + anchor_shift(freq.anchor), 12);
    case PeriodFreqKind::Quarterly: return floor_div(months + anchor_shift(freq.anchor), 3);
    case PeriodFreqKind::Monthly: return months;
    case PeriodFreqKind::Weekly: return floor_div(days + 10 - weekly_offset(freq.anchor), 7);
    case PeriodFreqKind::Daily: return days;
    case PeriodFreqKind::Business: return business_day_ordinal(days);
    case PeriodFreqKind::Hourly: return floor_div(ns, types::kNanosPerHour);
    case PeriodFreqKind::Minutely: return floor_div(ns, types::kNanosPerMinute);
    case PeriodFreqKind::Secondly: return floor_div(ns, types::kNanosPerSecond);
    case PeriodFreqKind::Milliseconds: return floor_div(ns, 1'000'000);
    case PeriodFreqKind::Microseconds: return floor_div(ns, 1'000);
    case PeriodFreqKind::Nanoseconds: return ns;
  }
  QV_PANIC("period frequency kind is known");
}

DatetimeFlagValues period_index_is_leap_year(const PeriodIndex& index) {
  return datetime_ns_flag(field_instants(index), DatetimeFlag::IsLeapYear);
}
DatetimeFieldValues period_index_days_in_month(const PeriodIndex& index) {
  return datetime_ns_field(field_instants(index), DatetimeField::DaysInMonth);
}
DatetimeFieldValues period_index_week(const PeriodIndex& index) {
  return datetime_ns_field(field_instants(index), DatetimeField::WeekOfYear);
}
DatetimeFieldValues period_index_weekday(const PeriodIndex& index) {
  return datetime_ns_field(field_instants(index), DatetimeField::DayOfWeek);
}
DatetimeFieldValues period_index_dayofyear(const PeriodIndex& index) {
  return datetime_ns_field(field_instants(index), DatetimeField::DayOfYear);
}

DatetimeFieldValues period_index_quarter(const PeriodIndex& index) {
  DatetimeFieldValues out = datetime_ns_field(field_instants(index), DatetimeField::Quarter);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const PeriodValue& p = index.periods[i];
    if (p.freq.kind == PeriodFreqKind::Quarterly && p.ordinal != kNaT)
      out[i] = static_cast<std::int32_t>(floor_mod(p.ordinal, 4) + 1);
  }
  return out;
}

std::vector<std::int32_t> period_index_qyear(const PeriodIndex& index) {
  std::vector<std::int32_t> out;
  out.reserve(index.periods.size());
  for (const PeriodValue& p : index.periods) out.push_back(period_qyear(p));
  return out;
}

bool period_index_hasnans(const PeriodIndex& index) {
  for (const PeriodValue& p : index.periods)
    if (p.ordinal == kNaT) return true;
  return false;
}

bool period_index_is_monotonic_increasing(const PeriodIndex& index) {
  const auto& v = index.periods;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (period_order(v[i - 1], v[i]) > 0) return false;
  return true;
}

bool period_index_is_monotonic_decreasing(const PeriodIndex& index) {
  const auto& v = index.periods;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (period_order(v[i - 1], v[i]) < 0) return false;
  return true;
}

bool period_index_is_unique(const PeriodIndex& index) {
  const auto& v = index.periods;
  if (v.size() < 2) return true;
  // A strictly monotonic run answers without allocating; hash only once it turns.
  const int direction = period_order(v[0], v[1]);
  if (direction == 0) return false;
  for (std::size_t i = 2; i < v.size(); ++i) {
    const int c = period_order(v[i - 1], v[i]);
    if (c == 0) return false;
    if (c != direction) {
      absl::flat_hash_set<std::tuple<std::uint8_t, std::uint8_t, std::int64_t>> seen;
      seen.reserve(v.size());
      for (const PeriodValue& p : v) seen.insert(period_key(p));
      return seen.size() == v.size();
    }
  }
  return true;
}

std::string period_index_dtype_text(const PeriodIndex& index) {
  const std::optional<PeriodFreq> freq = shown_freq(index);
  if (!freq) return "period[unknown]";
  return fmt::format("period[{}]", period_freq_name(*freq));
}

std::optional<std::string> period_index_freq_text(const PeriodIndex& index) {
  const std::optional<PeriodFreq> freq = shown_freq(index);
  if (!freq) return std::nullopt;
  return std::string(period_freq_name(*freq));
}

PeriodIndex period_index_putmask(const PeriodIndex& index, std::span<const std::uint8_t> mask, PeriodValue fill) {
  const std::uint64_t n = index.periods.size();
  if (mask.size() != n)
    throw IndexEngineError::length_mismatch(n, mask.size(), "putmask: mask length must match index length");
  PeriodIndex out;
  out.name = index.name;
  if (n == 0) {
    out.freq = index.freq;
    return out;
  }
  const PeriodFreq freq = index.periods.front().freq;
  if (!(fill.freq == freq))
    throw IndexEngineError::invalid_argument(
        fmt::format("putmask: replacement frequency {} does not match index frequency {}",
                    types::period_freq_debug(fill.freq), types::period_freq_debug(freq)));
  out.periods.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.periods.push_back(mask[i] ? fill : index.periods[i]);
  out.freq = freq;
  return out;
}

}  // namespace qv::index
