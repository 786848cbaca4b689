#include "types/time_text.h"

#include <fmt/format.h>

#include <iterator>

#include "types/zone.h"

namespace qv::types {

namespace {

std::int64_t text_saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

std::int64_t saturating_mul7(std::int64_t a) {
  std::int64_t product;
  if (__builtin_mul_overflow(a, std::int64_t{7}, &product)) return a > 0 ? INT64_MAX : INT64_MIN;
  return product;
}

void append_int(std::string& out, std::int64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }

// Zero-padded to `width` characters, a minus sign counting as one of them (-001).
void append_padded(std::string& out, std::int64_t v, int width) {
  fmt::format_to(std::back_inserter(out), "{:0{}}", v, width);
}

// Date of a day number. Day numbers near INT64_MAX (saturated week and business-day
// periods) would overflow the civil conversion, so they step back one 400-year era.
void append_date(std::string& out, std::int64_t days) {
  constexpr std::int64_t kFiveEras = 5 * 146097;  // 2000 years, more than the epoch shift
  CivilDate c;
  if (days > INT64_MAX - kFiveEras) {
    c = civil_from_days(days - kFiveEras);
    c.year += 2000;
  } else {
    c = civil_from_days(days);
  }
  append_padded(out, c.year, 4);
  out += '-';
  append_padded(out, c.month, 2);
  out += '-';
  append_padded(out, c.day, 2);
}

void append_clock(std::string& out, std::int64_t hour, std::int64_t minute, std::int64_t second) {
  append_padded(out, hour, 2);
  out += ':';
  append_padded(out, minute, 2);
  out += ':';
  append_padded(out, second, 2);
}

void append_clock(std::string& out, const ClockFields& f) { append_clock(out, f.hour, f.minute, f.second); }

}  // namespace

ClockFields split_clock(std::int64_t ns) {
  const DaySplit day = split_day(ns);
  const std::int64_t r = day.nanos_of_day;
  return ClockFields{day.days, static_cast<std::int32_t>(r / kNanosPerHour),
                     static_cast<std::int32_t>(r % kNanosPerHour / kNanosPerMinute),
                     static_cast<std::int32_t>(r % kNanosPerMinute / kNanosPerSecond),
                     static_cast<std::int32_t>(r % kNanosPerSecond)};
}

void append_sub_second(std::string& out, std::int32_t subsec_ns) {
  if (subsec_ns == 0) return;
  out += '.';
  if (subsec_ns % 1000 == 0)
    append_padded(out, subsec_ns / 1000, 6);
  else
    append_padded(out, subsec_ns, 9);
}

// ---- durations ----

std::string format_timedelta_ns(std::int64_t ns) {
  if (ns == kNaT) return "NaT";
  const ClockFields f = split_clock(ns);
  std::string out;
  append_int(out, f.days);
  out += " days ";
  if (f.days < 0) out += '+';
  append_clock(out, f);
  append_sub_second(out, f.subsec_ns);
  return out;
}

std::string format_duration_iso(std::int64_t ns) {
  if (ns == kNaT) return "NaT";
  const ClockFields f = split_clock(ns);
  std::string out = fmt::format("P{}DT{}H{}M{}", f.days, f.hour, f.minute, f.second);
  if (f.subsec_ns != 0) {
    std::string frac = fmt::format("{:09}", f.subsec_ns);
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  out += 'S';
  return out;
}

std::string format_timedelta_days(std::int64_t ns, bool full) {
  if (ns == kNaT) return "NaT";
  if (full) return format_timedelta_ns(ns);
  return fmt::format("{} days", split_clock(ns).days);
}

// ---- instants ----

std::string format_datetime_at_level(std::int64_t ns, DatetimeTextLevel level) {
  if (ns == kNaT) return "NaT";
  const ClockFields f = split_clock(ns);
  std::string out;
  append_date(out, f.days);
  if (level == DatetimeTextLevel::Date) return out;
  out += ' ';
  append_clock(out, f);
  switch (level) {
    case DatetimeTextLevel::Millis:
      out += '.';
      append_padded(out, f.subsec_ns / 1'000'000, 3);
      break;
    case DatetimeTextLevel::Micros:
      out += '.';
      append_padded(out, f.subsec_ns / 1000, 6);
      break;
    case DatetimeTextLevel::Nanos:
      out += '.';
      append_padded(out, f.subsec_ns, 9);
      break;
    default:
      break;
  }
  return out;
}

std::string format_zoned_timestamp_iso(const TimestampValue& t) {
  if (t.ns == kNaT) return "NaT";
  std::optional<std::int32_t> offset;
  if (t.zone) offset = fixed_offset_seconds(*t.zone);
  std::int64_t value = t.ns;
  if (offset) {
    std::int64_t shifted;
    // An instant the offset would push out of range is shown unshifted.
    if (!__builtin_add_overflow(value, std::int64_t{*offset} * kNanosPerSecond, &shifted)) value = shifted;
  }
  const ClockFields f = split_clock(value);
  std::string out;
  append_date(out, f.days);
  out += 'T';
  append_clock(out, f);
  append_sub_second(out, f.subsec_ns);
  if (!t.zone) return out;
  const std::string& zone = *t.zone;
  if (zone == "UTC") {
    out += "+00:00";
  } else if (offset) {
    std::string_view suffix = zone;
    if (suffix.starts_with("UTC")) suffix.remove_prefix(3);
    out += suffix;
  } else {
    out += '[';
    out += zone;
    out += ']';
  }
  return out;
}

// ---- periods ----

void format_period_into(std::string& out, PeriodValue p) {
  const std::int64_t o = p.ordinal;
  if (o == kNaT) {
    out += "NaT";
    return;
  }
  switch (p.freq.kind) {
    case PeriodFreqKind::Annual:
      if (o > INT64_MAX - 1970)
        fmt::format_to(std::back_inserter(out), "{}", static_cast<std::uint64_t>(o) + 1970u);
      else
        append_int(out, o + 1970);
      return;
    case PeriodFreqKind::Quarterly: {
      append_int(out, floor_div(o, 4) + 1970);
      out += 'Q';
      append_int(out, floor_mod(o, 4) + 1);
      return;
    }
    case PeriodFreqKind::Monthly: {
      append_padded(out, floor_div(o, 12) + 1970, 4);
      out += '-';
      append_padded(out, floor_mod(o, 12) + 1, 2);
      return;
    }
    case PeriodFreqKind::Weekly: {
      const std::int64_t a = (p.freq.anchor % 7 + 1) % 7;
      const std::int64_t start = text_saturating_add(saturating_mul7(o), a - 10);
      append_date(out, start);
      out += '/';
      append_date(out, text_saturating_add(start, 6));
      return;
    }
    case PeriodFreqKind::Daily:
      append_date(out, o);
      return;
    case PeriodFreqKind::Business: {
      static constexpr std::int64_t kDayOfWeek[] = {0, 1, 4, 5, 6};
      append_date(out, text_saturating_add(saturating_mul7(floor_div(o, 5)), kDayOfWeek[floor_mod(o, 5)]));
      return;
    }
    case PeriodFreqKind::Hourly: {
      append_date(out, floor_div(o, 24));
      out += ' ';
      append_padded(out, floor_mod(o, 24), 2);
      out += ":00";
      return;
    }
    case PeriodFreqKind::Minutely: {
      const std::int64_t minute_of_day = floor_mod(o, 1440);
      append_date(out, floor_div(o, 1440));
      out += ' ';
      append_padded(out, minute_of_day / 60, 2);
      out += ':';
      append_padded(out, minute_of_day % 60, 2);
      return;
    }
    case PeriodFreqKind::Secondly: {
      const std::int64_t second_of_day = floor_mod(o, 86400);
      append_date(out, floor_div(o, 86400));
      out += ' ';
      append_clock(out, second_of_day / 3600, second_of_day % 3600 / 60, second_of_day % 60);
      return;
    }
    case PeriodFreqKind::Milliseconds:
    case PeriodFreqKind::Microseconds:
    case PeriodFreqKind::Nanoseconds: {
      const int digits = p.freq.kind == PeriodFreqKind::Milliseconds   ? 3
                         : p.freq.kind == PeriodFreqKind::Microseconds ? 6
                                                                       : 9;
      const std::int64_t unit = digits == 3 ? 1000 : digits == 6 ? 1'000'000 : 1'000'000'000;
      const std::int64_t units_of_day = floor_mod(o, 86400 * unit);
      const std::int64_t secs = units_of_day / unit;
      append_date(out, floor_div(o, 86400 * unit));
      out += ' ';
      append_clock(out, secs / 3600, secs % 3600 / 60, secs % 60);
      out += '.';
      append_padded(out, units_of_day % unit, digits);
      return;
    }
  }
  QV_PANIC("period frequency kind is known");
}

std::string format_period_text(PeriodValue p) {
  std::string out;
  format_period_into(out, p);
  return out;
}

// ---- strftime entry points ----

std::string format_datetime_strftime(std::int64_t ns, std::string_view format,
                                     std::optional<std::string_view> zone_text) {
  if (ns == kNaT) return "NaT";
  std::string out;
  if (zone_text) {
    if (std::optional<ZoneSpec> zone = zone_spec_of_text(*zone_text)) {
      const std::int32_t offset = zone_offset_at(*zone, ns);
      std::string name = zone_display_text(*zone_text, ns);
      if (!name.empty()) {
        const std::int64_t local = text_saturating_add(ns, std::int64_t{offset} * kNanosPerSecond);
        format_strftime(out, local, format, StrftimeZone{offset, std::move(name)});
        return out;
      }
    }
  }
  format_strftime(out, ns, format, std::nullopt);
  return out;
}

std::string format_timestamp_strftime(const TimestampValue& t, std::string_view format) {
  if (t.ns == kNaT) return "NaT";
  if (t.zone) return format_datetime_strftime(t.ns, format, std::string_view(*t.zone));
  return format_datetime_strftime(t.ns, format, std::nullopt);
}

// ---- byte strings ----

std::string bytes_repr(std::string_view bytes) {
  const bool has_single = bytes.find('\'') != std::string_view::npos;
  const bool has_double = bytes.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (b == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += quote;
        } else if (b < 0x20 || b > 0x7E) {
          fmt::format_to(std::back_inserter(out), "\\x{:02x}", b);
        } else {
          out += ch;
        }
    }
  }
  out += quote;
  return out;
}

}  // namespace qv::types
