#include "index/datetime_fields.h"

#include "index/index_meta.h"
#include "index/index_views.h"
#include "types/calendar.h"
#include "types/scalar.h"
#include "types/zone.h"

namespace qv::index {

namespace {

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;
using types::kNaT;

std::int64_t fields_saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

// The index's zone when it names one; an unusable zone leaves values as stored.
std::optional<types::ZoneSpec> index_zone(const Index& index) {
  const std::optional<std::string> tz = index_tz(index);
  if (!tz) return std::nullopt;
  return types::zone_spec_of_text(*tz);
}

std::int64_t to_wall_clock(const types::ZoneSpec& zone, std::int64_t ns) {
  if (ns == kNaT) return ns;
  const std::int64_t offset = zone.is_fixed() ? zone.offset_seconds : types::zone_offset_at(zone, ns);
  return fields_saturating_add(ns, offset * types::kNanosPerSecond);
}

struct CivilParts {
  std::int64_t days;  // since 1970-01-01
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
  std::int64_t nanos;  // of the second
};

CivilParts civil_parts(std::int64_t t) {
  const std::int64_t seconds = floor_div(t, types::kNanosPerSecond);
  const std::int64_t nanos = floor_mod(t, types::kNanosPerSecond);
  const std::int64_t days = floor_div(seconds, 86400);
  const types::CivilDate c = types::civil_from_days(days);
  return {days, c.year, c.month, c.day, nanos};
}

std::uint32_t month_length(const CivilParts& p) { return *types::days_in_month(p.year, p.month); }

std::int32_t weekday(std::int64_t days) { return static_cast<std::int32_t>(floor_mod(days + 3, 7)); }  // 1970-01-01: Thu

std::int32_t day_of_year(const CivilParts& p) {
  return static_cast<std::int32_t>(p.days - types::days_from_civil(p.year, 1, 1) + 1);
}

// Week 1 holds the year's first Thursday: the week of a day is that of its Thursday.
std::int32_t iso_week(std::int64_t days) {
  const std::int64_t thursday = days - weekday(days) + 3;
  const std::int64_t year = types::civil_from_days(thursday).year;
  return static_cast<std::int32_t>((thursday - types::days_from_civil(year, 1, 1)) / 7 + 1);
}

template <class F>
DatetimeFieldValues map_fields(std::span<const std::int64_t> ns, F f) {
  DatetimeFieldValues out;
  out.reserve(ns.size());
  for (const std::int64_t t : ns) {
    if (t == kNaT)
      out.emplace_back();
    else
      out.emplace_back(f(civil_parts(t)));
  }
  return out;
}

template <class F>
DatetimeFlagValues map_flags(std::span<const std::int64_t> ns, F f) {
  DatetimeFlagValues out;
  out.reserve(ns.size());
  for (const std::int64_t t : ns) out.push_back(t == kNaT ? kFlagAbsent : (f(civil_parts(t)) ? kFlagTrue : kFlagFalse));
  return out;
}

template <class F>
TimedeltaComponentValues map_components(const Index& index, F f) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  TimedeltaComponentValues out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Timedelta64) && l.as_timedelta_ns() != kNaT)
      out.emplace_back(f(l.as_timedelta_ns()));
    else
      out.emplace_back();
  }
  return out;
}

}  // namespace

LocalDatetimeLabels datetime_labels_local(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  if (!index_tz(index)) return LocalDatetimeLabels(labels);
  LabelVec out(labels.begin(), labels.end());
  if (const std::optional<types::ZoneSpec> zone = index_zone(index))
    for (IndexLabel& l : out)
      if (l.is(IndexLabelKind::Datetime64) && l.as_datetime_ns() != kNaT)
        l = IndexLabel::datetime64(to_wall_clock(*zone, l.as_datetime_ns()));
  return LocalDatetimeLabels(std::move(out));
}

std::vector<std::int64_t> datetime_local_ns_values(const Index& index) {
  std::vector<std::int64_t> ns = index_datetime_ns_values(index);
  if (const std::optional<types::ZoneSpec> zone = index_zone(index))
    for (std::int64_t& t : ns) t = to_wall_clock(*zone, t);
  return ns;
}

DatetimeFieldValues datetime_ns_field(std::span<const std::int64_t> ns, DatetimeField field) {
  switch (field) {
    case DatetimeField::Nanosecond:
      return map_fields(ns, [](const CivilParts& p) { return static_cast<std::int32_t>(p.nanos % 1000); });
    case DatetimeField::DayOfWeek: return map_fields(ns, [](const CivilParts& p) { return weekday(p.days); });
    case DatetimeField::DayOfYear: return map_fields(ns, [](const CivilParts& p) { return day_of_year(p); });
    case DatetimeField::DaysInMonth:
      return map_fields(ns, [](const CivilParts& p) { return static_cast<std::int32_t>(month_length(p)); });
    case DatetimeField::Quarter:
      return map_fields(ns, [](const CivilParts& p) { return static_cast<std::int32_t>((p.month - 1) / 3 + 1); });
    case DatetimeField::WeekOfYear: return map_fields(ns, [](const CivilParts& p) { return iso_week(p.days); });
  }
  QV_PANIC("datetime field is known");
}

DatetimeFlagValues datetime_ns_flag(std::span<const std::int64_t> ns, DatetimeFlag flag) {
  switch (flag) {
    case DatetimeFlag::IsLeapYear: return map_flags(ns, [](const CivilParts& p) { return types::is_leap_year(p.year); });
    case DatetimeFlag::IsMonthStart: return map_flags(ns, [](const CivilParts& p) { return p.day == 1; });
    case DatetimeFlag::IsMonthEnd: return map_flags(ns, [](const CivilParts& p) { return p.day == month_length(p); });
    case DatetimeFlag::IsQuarterStart:
      return map_flags(ns, [](const CivilParts& p) { return p.month % 3 == 1 && p.day == 1; });
    case DatetimeFlag::IsQuarterEnd:
      return map_flags(ns, [](const CivilParts& p) { return p.month % 3 == 0 && p.day == month_length(p); });
    case DatetimeFlag::IsYearStart: return map_flags(ns, [](const CivilParts& p) { return p.month == 1 && p.day == 1; });
    case DatetimeFlag::IsYearEnd: return map_flags(ns, [](const CivilParts& p) { return p.month == 12 && p.day == 31; });
  }
  QV_PANIC("datetime flag is known");
}

DatetimeFieldValues datetime_index_nanosecond(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::Nanosecond);
}
DatetimeFieldValues datetime_index_dayofweek(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::DayOfWeek);
}
DatetimeFieldValues datetime_index_dayofyear(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::DayOfYear);
}
DatetimeFieldValues datetime_index_days_in_month(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::DaysInMonth);
}
DatetimeFieldValues datetime_index_quarter(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::Quarter);
}
DatetimeFieldValues datetime_index_weekofyear(const Index& index) {
  return datetime_ns_field(datetime_local_ns_values(index), DatetimeField::WeekOfYear);
}
DatetimeFlagValues datetime_index_is_leap_year(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsLeapYear);
}
DatetimeFlagValues datetime_index_is_month_start(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsMonthStart);
}
DatetimeFlagValues datetime_index_is_month_end(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsMonthEnd);
}
DatetimeFlagValues datetime_index_is_quarter_start(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsQuarterStart);
}
DatetimeFlagValues datetime_index_is_quarter_end(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsQuarterEnd);
}
DatetimeFlagValues datetime_index_is_year_start(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsYearStart);
}
DatetimeFlagValues datetime_index_is_year_end(const Index& index) {
  return datetime_ns_flag(datetime_local_ns_values(index), DatetimeFlag::IsYearEnd);
}

bool datetime_index_is_normalized(const Index& index) {
  for (const std::int64_t t : datetime_local_ns_values(index))
    if (t != kNaT && floor_mod(t, kNanosPerDay) != 0) return false;
  return true;
}

TimedeltaComponentValues timedelta_index_days(const Index& index) {
  return map_components(index, [](std::int64_t d) { return floor_div(d, kNanosPerDay); });
}
TimedeltaComponentValues timedelta_index_seconds(const Index& index) {
  return map_components(index, [](std::int64_t d) { return floor_mod(d, kNanosPerDay) / types::kNanosPerSecond; });
}
TimedeltaComponentValues timedelta_index_microseconds(const Index& index) {
  return map_components(index, [](std::int64_t d) { return floor_mod(d, types::kNanosPerSecond) / 1000; });
}
TimedeltaComponentValues timedelta_index_nanoseconds(const Index& index) {
  return map_components(index, [](std::int64_t d) { return floor_mod(d, 1000); });
}

}  // namespace qv::index
