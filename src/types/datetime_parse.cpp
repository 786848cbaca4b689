// Duration and date-time texts: strict hand-written readers over bytes (no strptime, no
// locale). Every field must be read whole; a field with trailing characters fails.
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#include "types/calendar.h"
#include "types/scalar_parse.h"
#include "types/timedelta_text.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

constexpr std::int64_t kDtI64Min = std::numeric_limits<std::int64_t>::min();

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = white_space_prefix_length(s)) s.remove_prefix(n);
  return s;
}

// Checked a × b + c.
bool mul_add(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t& out) {
  std::int64_t product;
  return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

// One or more digits: the first nine, padded to nanoseconds; later digits are dropped.
std::optional<std::int64_t> read_fraction_nanos(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::int64_t nanos = 0;
  int used = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
    if (used < 9) {
      nanos = nanos * 10 + (c - '0');
      ++used;
    }
  }
  for (; used < 9; ++used) nanos *= 10;
  return nanos;
}

// A plain decimal: optional sign, digits with at most one point, at least one digit.
std::optional<double> read_plain_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int digits = 0;
  int points = 0;
  for (char c : s) {
    if (is_ascii_digit(c)) ++digits;
    else if (c == '.') ++points;
    else return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    value = std::numeric_limits<double>::infinity();  // a point form underflows never, so this is overflow
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

// ---- durations ----

std::optional<std::int64_t> parse_clock_duration(std::string_view text) {
  std::string_view fields[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      if (count == 3) return std::nullopt;
      fields[count++] = text.substr(start, i - start);
      start = i + 1;
    }
  }
  if (count < 2) return std::nullopt;
  const std::optional<std::int64_t> hours = parse_decimal_int64(fields[0]);
  const std::optional<std::int64_t> minutes = parse_decimal_int64(fields[1]);
  if (!hours || !minutes) return std::nullopt;
  std::int64_t seconds = 0;
  std::int64_t fraction = 0;
  if (count == 3) {
    std::string_view sec = fields[2];
    const std::size_t dot = sec.find('.');
    if (dot != std::string_view::npos) {
      const std::optional<std::int64_t> f = read_fraction_nanos(sec.substr(dot + 1));
      if (!f) return std::nullopt;
      fraction = *f;
      sec = sec.substr(0, dot);
    }
    const std::optional<std::int64_t> s = parse_decimal_int64(sec);
    if (!s) return std::nullopt;
    seconds = *s;
  }
  std::int64_t total = 0;
  if (!mul_add(*hours, kNanosPerHour, 0, total) || !mul_add(*minutes, kNanosPerMinute, total, total) ||
      !mul_add(seconds, kNanosPerSecond, total, total) || __builtin_add_overflow(total, fraction, &total)) {
    return std::nullopt;
  }
  return total;
}

std::optional<std::int64_t> timedelta_unit_nanos(std::string_view word) {
  struct Unit {
    std::string_view word;
    std::int64_t nanos;
  };
  static constexpr std::int64_t W = 7 * kNanosPerDay, D = kNanosPerDay, H = kNanosPerHour, M = kNanosPerMinute,
                                S = kNanosPerSecond;
  static constexpr Unit kUnits[] = {
      {"w", W}, {"week", W}, {"weeks", W},
      {"", D}, {"d", D}, {"day", D}, {"days", D},
      {"h", H}, {"hr", H}, {"hour", H}, {"hours", H},
      {"m", M}, {"t", M}, {"min", M}, {"minute", M}, {"minutes", M},
      {"s", S}, {"sec", S}, {"second", S}, {"seconds", S},
      {"l", 1'000'000}, {"ms", 1'000'000}, {"milli", 1'000'000}, {"millis", 1'000'000},
      {"millisecond", 1'000'000}, {"milliseconds", 1'000'000},
      {"u", 1000}, {"us", 1000}, {"\xC2\xB5s", 1000}, {"micro", 1000}, {"micros", 1000},
      {"microsecond", 1000}, {"microseconds", 1000},
      {"n", 1}, {"ns", 1}, {"nano", 1}, {"nanos", 1}, {"nanosecond", 1}, {"nanoseconds", 1},
  };
  if (word.size() > 12) return std::nullopt;
  for (const Unit& u : kUnits) {
    if (equals_ignore_ascii_case(word, u.word)) return u.nanos;
  }
  return std::nullopt;
}

namespace {

// W, D, H, M (minutes) and S segments after "P"; none abandons the form.
std::optional<std::int64_t> parse_iso_duration(std::string_view t) {
  std::size_t i = 1;
  std::int64_t total = 0;
  int segments = 0;
  while (true) {
    while (i < t.size() && t[i] == 'T') ++i;
    if (i == t.size()) {
      if (segments == 0) return std::nullopt;
      return total;
    }
    const std::size_t start = i;
    bool has_point = false;
    while (i < t.size() && (is_ascii_digit(t[i]) || t[i] == '.')) has_point |= t[i++] == '.';
    if (i == start || i == t.size()) return std::nullopt;
    const std::string_view run = t.substr(start, i - start);
    std::int64_t unit;
    switch (t[i]) {
      case 'W': unit = 7 * kNanosPerDay; break;
      case 'D': unit = kNanosPerDay; break;
      case 'H': unit = kNanosPerHour; break;
      case 'M': unit = kNanosPerMinute; break;
      case 'S': unit = kNanosPerSecond; break;
      default: return std::nullopt;
    }
    std::int64_t value;
    if (has_point) {
      if (unit != kNanosPerSecond) return std::nullopt;
      const std::optional<double> seconds = read_plain_decimal(run);
      if (!seconds) return std::nullopt;
      const double nanos = *seconds * 1e9;
      if (!std::isfinite(nanos) || std::fabs(nanos) >= kTwoPow63) return std::nullopt;
      value = static_cast<std::int64_t>(std::round(nanos));
    } else {
      const std::optional<std::int64_t> count = parse_decimal_int64(run, DecimalForm::Unsigned);
      if (!count || !mul_add(*count, unit, 0, value)) return std::nullopt;
    }
    if (__builtin_add_overflow(total, value, &total)) return std::nullopt;
    ++segments;
    ++i;
  }
}

using TdStatus = TimedeltaParse::Status;

// Terms such as "1 days 2.5h", optionally ended by a clock part. `body` is the trimmed
// text without its leading sign.
TimedeltaParse parse_general_duration(std::string_view body, bool negative) {
  const auto fail = [body](TdStatus status) { return TimedeltaParse{status, 0, body}; };
  std::string_view rest = body;
  std::int64_t total = 0;
  std::optional<std::int64_t> clock;
  while (true) {
    rest = trim_start(rest);
    if (rest.empty()) break;
    if (rest[0] == '-') return fail(TdStatus::OnlyLeadingNegative);
    if (rest.find(':') != std::string_view::npos) {
      clock = parse_clock_duration(rest);
      if (clock) break;
    }
    std::size_t n = 0;
    while (n < rest.size() && (is_ascii_digit(rest[n]) || rest[n] == '.' || rest[n] == '-')) ++n;
    const std::optional<double> number = read_plain_decimal(rest.substr(0, n));
    if (!number) return fail(TdStatus::Invalid);
    rest = trim_start(rest.substr(n));
    std::size_t w = 0;
    while (w < rest.size() && !is_ascii_digit(rest[w]) && white_space_prefix_length(rest.substr(w)) == 0) ++w;
    const std::optional<std::int64_t> unit = timedelta_unit_nanos(rest.substr(0, w));
    if (!unit) return fail(TdStatus::Invalid);
    rest = rest.substr(w);
    const double nanos = *number * static_cast<double>(*unit);
    if (!std::isfinite(nanos) || std::fabs(nanos) >= kTwoPow63) return fail(TdStatus::Overflow);
    if (__builtin_add_overflow(total, static_cast<std::int64_t>(std::round(nanos)), &total)) {
      return fail(TdStatus::Overflow);
    }
  }
  std::int64_t result = negative ? -total : total;  // terms are never negative: no overflow
  if (clock && __builtin_add_overflow(result, *clock, &result)) return fail(TdStatus::Overflow);
  return TimedeltaParse{TdStatus::Ok, result, {}};
}

// ---- date-time texts ----

// "±HH:MM" → seconds east of UTC.
std::optional<std::int64_t> read_zone_suffix(std::string_view s) {
  const UtcOffsetText offset = read_utc_offset(s);
  if (!offset.in_range) return std::nullopt;
  return offset.seconds;
}

// Year-month-day with "+"-optional digit fields → days since 1970-01-01.
std::optional<std::int64_t> read_date_days(std::string_view date) {
  std::string_view fields[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= date.size(); ++i) {
    if (i == date.size() || date[i] == '-') {
      if (count == 3) return std::nullopt;
      fields[count++] = date.substr(start, i - start);
      start = i + 1;
    }
  }
  if (count != 3) return std::nullopt;
  const std::optional<std::int64_t> year = parse_decimal_int64(fields[0], DecimalForm::PlusUnsigned);
  const std::optional<std::int64_t> month = parse_decimal_int64(fields[1], DecimalForm::PlusUnsigned);
  const std::optional<std::int64_t> day = parse_decimal_int64(fields[2], DecimalForm::PlusUnsigned);
  // Years this far out overflow the nanosecond range anyway; the bound keeps the day
  // arithmetic exact.
  if (!year || !month || !day || *year > 1'000'000'000 || *month < 1 || *month > 12) return std::nullopt;
  const std::optional<std::uint32_t> length = days_in_month(*year, static_cast<std::uint32_t>(*month));
  if (!length || *day < 1 || *day > *length) return std::nullopt;
  return days_from_civil(*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day));
}

struct TimeOfDay {
  std::int64_t seconds;
  std::int64_t fraction_ns;
};

// "H[:M[:S]][.fraction]".
std::optional<TimeOfDay> read_time_of_day(std::string_view time) {
  std::int64_t fraction = 0;
  const std::size_t dot = time.find('.');
  if (dot != std::string_view::npos) {
    const std::optional<std::int64_t> f = read_fraction_nanos(time.substr(dot + 1));
    if (!f) return std::nullopt;
    fraction = *f;
    time = time.substr(0, dot);
  }
  std::string_view fields[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= time.size(); ++i) {
    if (i == time.size() || time[i] == ':') {
      if (count == 3) return std::nullopt;
      fields[count++] = time.substr(start, i - start);
      start = i + 1;
    }
  }
  const std::optional<std::int64_t> hour = parse_decimal_int64(fields[0], DecimalForm::PlusUnsigned);
  if (!hour || *hour > 23) return std::nullopt;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  if (count >= 2) {
    const std::optional<std::int64_t> m = parse_decimal_int64(fields[1], DecimalForm::PlusUnsigned);
    if (!m || *m > 59) return std::nullopt;
    minute = *m;
  }
  if (count == 3) {
    const std::optional<std::int64_t> s = parse_decimal_int64(fields[2], DecimalForm::PlusUnsigned);
    if (!s || *s > 59) return std::nullopt;
    second = *s;
  }
  return TimeOfDay{*hour * 3600 + minute * 60 + second, fraction};
}

}  // namespace

TimedeltaParse try_parse_timedelta_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.size() == 3 && equals_ignore_ascii_case(t, "nat")) return TimedeltaParse{TdStatus::Ok, kNaT, {}};
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t = trim_white_space(t.substr(1));
  }
  if (const std::optional<std::int64_t> clock = parse_clock_duration(t)) {
    if (!negative) return TimedeltaParse{TdStatus::Ok, *clock, {}};
    if (*clock == kDtI64Min) return TimedeltaParse{TdStatus::Overflow, 0, t};
    return TimedeltaParse{TdStatus::Ok, -*clock, {}};
  }
  if (t.empty()) return TimedeltaParse{TdStatus::Ok, 0, {}};
  if (t[0] == 'P' && t.size() > 1) {
    if (const std::optional<std::int64_t> iso = parse_iso_duration(t)) {
      return TimedeltaParse{TdStatus::Ok, negative ? -*iso : *iso, {}};
    }
  }
  return parse_general_duration(t, negative);
}

std::optional<std::int64_t> parse_timedelta_text(std::string_view text) {
  const TimedeltaParse r = try_parse_timedelta_text(text);
  if (!r.ok()) return std::nullopt;
  return r.ns;
}

std::int64_t parse_timedelta_text_or_throw(std::string_view text) {
  const TimedeltaParse r = try_parse_timedelta_text(text);
  if (!r.ok()) throw r.to_error();
  return r.ns;
}

namespace {

// Eight bytes of text as one little-endian word.
std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The word with '0' taken from the bytes `digit_mask` marks; none when one of them is
// not a digit. A byte below '0' borrows and so shows a high nibble itself.
std::optional<std::uint64_t> digit_values(std::uint64_t w, std::uint64_t digit_mask) {
  const std::uint64_t d = w - (0x3030303030303030ULL & digit_mask);
  const std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL & digit_mask;
  if (((d | (d + (0x0606060606060606ULL & digit_mask))) & high) != 0) return std::nullopt;
  return d;
}

unsigned byte_at(std::uint64_t w, int i) { return static_cast<unsigned>(w >> (8 * i)) & 0xFF; }

// "YYYY-MM-DD", optionally followed by "T" or a blank and "HH:MM:SS[.digits]": the shape
// nearly every column of timestamps has, read at fixed positions. None when the text
// has another shape; the general reader below gives the same value for these texts.
std::optional<std::optional<std::int64_t>> read_fixed_iso(std::string_view t) {
  const std::size_t n = t.size();
  if (n != 10 && n < 19) return std::nullopt;
  const char* p = t.data();
  // "YYYY-MM-" and, with a time, "DDTHH:MM" as words: one check per eight bytes.
  const std::optional<std::uint64_t> head = digit_values(load8(p), 0xFFFF00FFFFFFFFULL);
  if (!head || byte_at(*head, 4) != '-' || byte_at(*head, 7) != '-') return std::nullopt;
  std::int64_t seconds_of_day = 0;
  std::int64_t fraction = 0;
  unsigned day_tens;
  unsigned day_ones;
  if (n == 10) {
    const unsigned a = static_cast<unsigned char>(p[8]) - '0';
    const unsigned b = static_cast<unsigned char>(p[9]) - '0';
    if (a > 9 || b > 9) return std::nullopt;
    day_tens = a;
    day_ones = b;
  } else {
    const std::optional<std::uint64_t> mid = digit_values(load8(p + 8), 0xFFFF00FFFF00FFFFULL);
    const unsigned s1 = static_cast<unsigned char>(p[17]) - '0';
    const unsigned s2 = static_cast<unsigned char>(p[18]) - '0';
    if (!mid || (byte_at(*mid, 2) != 'T' && byte_at(*mid, 2) != ' ') || byte_at(*mid, 5) != ':' || p[16] != ':' ||
        s1 > 9 || s2 > 9) {
      return std::nullopt;
    }
    if (n > 19) {
      if (p[19] != '.' || n == 20) return std::nullopt;
      unsigned bad = 0;
      for (std::size_t i = 20; i < n; ++i) bad |= static_cast<unsigned char>(p[i] - '0') > 9;
      if (bad != 0) return std::nullopt;
      std::size_t used = 0;
      for (std::size_t i = 20; i < n && used < 9; ++i, ++used) fraction = fraction * 10 + (p[i] - '0');
      for (; used < 9; ++used) fraction *= 10;
    }
    day_tens = byte_at(*mid, 0);
    day_ones = byte_at(*mid, 1);
    const unsigned hour = byte_at(*mid, 3) * 10 + byte_at(*mid, 4);
    const unsigned minute = byte_at(*mid, 6) * 10 + byte_at(*mid, 7);
    const unsigned second = s1 * 10 + s2;
    // Bitwise, not short-circuit: one branch for the three fields.
    if ((hour > 23) | (minute > 59) | (second > 59)) return std::optional<std::int64_t>{};
    seconds_of_day = hour * 3600 + minute * 60 + second;
  }
  const std::uint32_t y =
      byte_at(*head, 0) * 1000 + byte_at(*head, 1) * 100 + byte_at(*head, 2) * 10 + byte_at(*head, 3);
  const std::uint32_t month = byte_at(*head, 5) * 10 + byte_at(*head, 6);
  const std::uint32_t day = day_tens * 10 + day_ones;
  if (month < 1 || month > 12) return std::optional<std::int64_t>{};
  // Four-digit years only (0 … 9999): the calendar arithmetic inline, in 32 bits.
  static constexpr std::uint32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Bitwise forms throughout: the dates of a column are unpredictable to a branch.
  const std::uint32_t leap = static_cast<std::uint32_t>(y % 4 == 0) &
                             (static_cast<std::uint32_t>(y % 100 != 0) | static_cast<std::uint32_t>(y % 400 == 0));
  const std::uint32_t length = kMonthDays[month - 1] + (static_cast<std::uint32_t>(month == 2) & leap);
  if ((day < 1) | (day > length)) return std::optional<std::int64_t>{};
  // Years counted from March of year 0 (+400 keeps every term non-negative).
  const std::uint32_t early = month <= 2;
  const std::uint32_t yy = y + 400 - early;
  const std::uint32_t mm = month + 9 - 12 * (1 - early);
  const std::int64_t days = std::int64_t{365} * yy + yy / 4 - yy / 100 + yy / 400 + (153 * mm + 2) / 5 + day - 1 -
                            719468 - 146097;
  // Every instant of 1678 … 2261 fits in 64 bits; other years are checked in 128.
  if (y >= 1678 && y <= 2261) return std::optional<std::int64_t>{(days * 86400 + seconds_of_day) * kNanosPerSecond + fraction};
  const __int128 exact = (static_cast<__int128>(days) * 86400 + seconds_of_day) * kNanosPerSecond + fraction;
  if (exact <= kDtI64Min || exact > std::numeric_limits<std::int64_t>::max()) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{static_cast<std::int64_t>(exact)};
}

// Every other shape: NaT, a zone suffix, single-digit fields. Kept out of line so that
// the fixed-position path stays a small function without this one's frame.
[[gnu::noinline]] std::optional<ZonedInstant> read_general_zoned(std::string_view t) {
  if (t.size() == 3 && equals_ignore_ascii_case(t, "nat")) return ZonedInstant{kNaT, std::nullopt};

  std::string_view body = t;
  std::optional<std::string> zone;
  std::int64_t offset_seconds = 0;
  if (!t.empty() && t.back() == 'Z') {
    body = t.substr(0, t.size() - 1);
    zone = "UTC";
  } else {
    std::size_t sign = t.rfind('+');
    if (sign == std::string_view::npos) sign = t.rfind('-');
    // A sign in the first eleven characters belongs to the date.
    if (sign != std::string_view::npos && sign > 10) {
      const std::optional<std::int64_t> offset = read_zone_suffix(t.substr(sign));
      if (!offset) return std::nullopt;
      offset_seconds = *offset;
      zone = std::string(t.substr(sign));
      body = t.substr(0, sign);
    }
  }

  std::string_view date = body;
  std::string_view time = "00:00:00";
  if (const std::size_t split = body.find('T'); split != std::string_view::npos) {
    date = body.substr(0, split);
    time = body.substr(split + 1);
  } else if (const std::size_t blank = body.find(' ');
             blank != std::string_view::npos && body.find(' ', blank + 1) == std::string_view::npos) {
    date = body.substr(0, blank);
    time = body.substr(blank + 1);
  }

  const std::optional<std::int64_t> days = read_date_days(date);
  const std::optional<TimeOfDay> clock = read_time_of_day(time);
  if (!days || !clock) return std::nullopt;
  // Exact in 128 bits (the year is bounded), so values near the range ends whose
  // whole seconds alone would not fit still read; the NaT value is out of range.
  const __int128 exact = (static_cast<__int128>(*days) * 86400 + clock->seconds - offset_seconds) * kNanosPerSecond +
                         clock->fraction_ns;
  if (exact <= kDtI64Min || exact > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  const auto ns = static_cast<std::int64_t>(exact);
  return ZonedInstant{ns, std::move(zone)};
}

}  // namespace

std::optional<ZonedInstant> parse_datetime_zone_text(std::string_view text) {
  // A text that starts and ends with a digit has no white space to trim.
  const std::string_view t =
      !text.empty() && is_ascii_digit(text.front()) && is_ascii_digit(text.back()) ? text : trim_white_space(text);
  if (const std::optional<std::optional<std::int64_t>> fixed = read_fixed_iso(t)) {
    if (!*fixed) return std::nullopt;
    return ZonedInstant{**fixed, std::nullopt};
  }
  return read_general_zoned(t);
}

}  // namespace qv::types
