// strftime-style formatting of wall-clock nanosecond values, over the proleptic
// Gregorian calendar; no locale and no platform strftime, so the text is the same on
// every machine.
#include <fmt/format.h>

#include <iterator>

#include "types/calendar.h"
#include "types/time_text.h"
#include "types/zone.h"

namespace qv::types {

namespace {

// Weekday names from Sunday, as the weekday field counts.
std::string_view sunday_weekday_name(std::int64_t weekday) { return kWeekdayNames[(weekday + 6) % 7]; }

// Sunday = 0 … Saturday = 6; 1970-01-01 was a Thursday.
constexpr std::int64_t sunday_weekday_of_days(std::int64_t days) { return floor_mod(days + 4, 7); }

// Calendar fields of one value; the ISO week fields are derived only when asked for.
struct Fields {
  std::int64_t days;
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
  std::int64_t yday;     // 1..366
  std::int64_t weekday;  // Sunday = 0
  std::int64_t hour;
  std::int64_t minute;
  std::int64_t second;
  std::int64_t subsec_ns;

  explicit Fields(std::int64_t ns) {
    const ClockFields c = split_clock(ns);
    const CivilDate d = civil_from_days(c.days);
    days = c.days;
    year = d.year;
    month = d.month;
    day = d.day;
    yday = c.days - days_from_civil(d.year, 1, 1) + 1;
    weekday = sunday_weekday_of_days(c.days);
    hour = c.hour;
    minute = c.minute;
    second = c.second;
    subsec_ns = c.subsec_ns;
  }

  std::int64_t iso_weekday() const { return weekday == 0 ? 7 : weekday; }

  static std::int64_t iso_weeks_in_year(std::int64_t y) {
    const std::int64_t jan1 = sunday_weekday_of_days(days_from_civil(y, 1, 1));
    return (jan1 == 4 || (jan1 == 3 && is_leap_year(y))) ? 53 : 52;
  }

  // ISO 8601 week-numbering year and week.
  std::pair<std::int64_t, std::int64_t> iso_week() const {
    const std::int64_t week = (yday - iso_weekday() + 10) / 7;
    if (week < 1) return {year - 1, iso_weeks_in_year(year - 1)};
    if (week > iso_weeks_in_year(year)) return {year + 1, 1};
    return {year, week};
  }
};

// Flag characters after "%"; 0 when none.
bool is_flag(char c) { return c == '-' || c == '_' || c == '0' || c == '^'; }

void append_number(std::string& out, std::int64_t v, int width, char flag, bool blank_default) {
  auto it = std::back_inserter(out);
  char pad = blank_default ? ' ' : '0';
  if (flag == '-') {
    fmt::format_to(it, "{}", v);
    return;
  }
  if (flag == '_') pad = ' ';
  if (flag == '0' || flag == '^') pad = '0';
  if (pad == '0')
    fmt::format_to(it, "{:0{}}", v, width);
  else
    fmt::format_to(it, "{:>{}}", v, width);
}

void append_name(std::string& out, std::string_view name, bool upper) {
  if (!upper) {
    out += name;
    return;
  }
  for (char c : name) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void append_offset(std::string& out, std::int32_t offset_seconds) {
  const std::int64_t off = offset_seconds;
  const std::int64_t mag = off < 0 ? -off : off;
  out += off < 0 ? '-' : '+';
  fmt::format_to(std::back_inserter(out), "{:02}{:02}", mag / 3600, mag % 3600 / 60);
  if (mag % 60 != 0) fmt::format_to(std::back_inserter(out), "{:02}", mag % 60);
}

void format_fields(std::string& out, const Fields& f, std::string_view format,
                   const std::optional<StrftimeZone>& zone) {
  const std::size_t n = format.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 == n) {
      out += '%';
      break;
    }
    std::size_t j = i + 1;
    char flag = 0;
    if (is_flag(format[j])) {
      flag = format[j];
      ++j;
      if (j == n) {
        out += '%';
        out += flag;
        break;
      }
    }
    const char d = format[j];
    i = j;
    const bool upper = flag == '^';
    switch (d) {
      case 'Y': append_number(out, f.year, 1, flag, false); break;
      case 'C': append_number(out, floor_div(f.year, 100), 2, flag, false); break;
      case 'y': append_number(out, floor_mod(f.year, 100), 2, flag, false); break;
      case 'G': append_number(out, f.iso_week().first, 1, flag, false); break;
      case 'g': append_number(out, floor_mod(f.iso_week().first, 100), 2, flag, false); break;
      case 'm': append_number(out, f.month, 2, flag, false); break;
      case 'd': append_number(out, f.day, 2, flag, false); break;
      case 'e': append_number(out, f.day, 2, flag, true); break;
      case 'j': append_number(out, f.yday, 3, flag, false); break;
      case 'H': append_number(out, f.hour, 2, flag, false); break;
      case 'k': append_number(out, f.hour, 2, flag, true); break;
      case 'I':
      case 'l': {
        const std::int64_t h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        append_number(out, h12, 2, flag, d == 'l');
        break;
      }
      case 'M': append_number(out, f.minute, 2, flag, false); break;
      case 'S': append_number(out, f.second, 2, flag, false); break;
      case 'f': append_number(out, f.subsec_ns / 1000, 6, flag, false); break;
      case 'U': append_number(out, (f.yday - 1 + 7 - f.weekday) / 7, 2, flag, false); break;
      case 'W': append_number(out, (f.yday - 1 + 7 - (f.weekday + 6) % 7) / 7, 2, flag, false); break;
      case 'V': append_number(out, f.iso_week().second, 2, flag, false); break;
      case 'u': append_number(out, f.iso_weekday(), 1, flag, false); break;
      case 'w': append_number(out, f.weekday, 1, flag, false); break;
      case 'A': append_name(out, sunday_weekday_name(f.weekday), upper); break;
      case 'a': append_name(out, sunday_weekday_name(f.weekday).substr(0, 3), upper); break;
      case 'B': append_name(out, kMonthNames[f.month - 1], upper); break;
      case 'b':
      case 'h': append_name(out, kMonthNames[f.month - 1].substr(0, 3), upper); break;
      case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
      case 'P': out += f.hour < 12 ? "am" : "pm"; break;
      case 'Z':
        if (zone) append_name(out, zone->name, upper);
        break;
      case 'z':
        if (zone) append_offset(out, zone->offset_seconds);
        break;
      case 'c': {
        std::string composite;
        format_fields(composite, f, "%a %b %e %H:%M:%S %Y", zone);
        append_name(out, composite, upper);
        break;
      }
      case 'D':
      case 'x': format_fields(out, f, "%m/%d/%y", zone); break;
      case 'F': format_fields(out, f, "%Y-%m-%d", zone); break;
      case 'T':
      case 'X': format_fields(out, f, "%H:%M:%S", zone); break;
      case 'R': format_fields(out, f, "%H:%M", zone); break;
      case 'r': format_fields(out, f, "%I:%M:%S %p", zone); break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '%': out += '%'; break;
      default:
        // Unknown directives are copied through as written.
        out += '%';
        if (flag) out += flag;
        out += d;
    }
  }
}

std::int64_t strftime_saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

}  // namespace

void format_strftime(std::string& out, std::int64_t local_ns, std::string_view format,
                     const std::optional<StrftimeZone>& zone) {
  format_fields(out, Fields(local_ns), format, zone);
}

std::string timestamp_default_text(std::int64_t ns) {
  std::string out;
  format_strftime(out, ns, "%Y-%m-%d %H:%M:%S", std::nullopt);
  append_sub_second(out, split_clock(ns).subsec_ns);
  return out;
}

std::string format_zoned_datetime_text(std::int64_t ns, std::string_view zone_text) {
  if (ns == kNaT) return "NaT";
  std::int32_t offset = 0;
  if (std::optional<ZoneSpec> zone = zone_spec_of_text(zone_text)) offset = zone_offset_at(*zone, ns);
  const std::int64_t local = strftime_saturating_add(ns, std::int64_t{offset} * kNanosPerSecond);
  std::string out = timestamp_default_text(local);
  const std::int64_t mag = offset < 0 ? -std::int64_t{offset} : offset;
  fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", offset < 0 ? '-' : '+', mag / 3600,
                 mag % 3600 / 60);
  return out;
}

}  // namespace qv::types
