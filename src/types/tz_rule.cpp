#include "types/tz_rule.h"

#include <fmt/format.h>

#include "types/calendar.h"
#include "types/error.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A cursor over the TZ text; every fault names the text and where it stopped.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!accept(c)) fail(fmt::format("expected '{}'", c));
  }

  [[noreturn]] void fail(std::string_view what) const {
    throw qv::Error(ErrorCategory::ValueError,
                    fmt::format("invalid TZ rule \"{}\": {} at position {}", text_, what, pos_));
  }

  // An abbreviation: three or more letters, or <...> of three or more letters, digits,
  // '+' and '-'. The brackets are not part of the name.
  std::string name() {
    if (accept('<')) {
      const std::size_t start = pos_;
      while (!at_end() && (is_alpha(peek()) || is_ascii_digit(peek()) || peek() == '+' || peek() == '-')) ++pos_;
      const std::size_t length = pos_ - start;
      expect('>');
      if (length < 3) fail("a quoted abbreviation needs three or more characters");
      return std::string(text_.substr(start, length));
    }
    const std::size_t start = pos_;
    while (!at_end() && is_alpha(peek())) ++pos_;
    if (pos_ - start < 3) fail("expected an abbreviation of three or more letters");
    return std::string(text_.substr(start, pos_ - start));
  }

  // Up to `max_digits` digits, at least one.
  std::int32_t number(int max_digits, std::string_view what) {
    if (!is_ascii_digit(peek())) fail(fmt::format("expected {}", what));
    std::int32_t value = 0;
    for (int i = 0; i < max_digits && is_ascii_digit(peek()); ++i) value = value * 10 + (text_[pos_++] - '0');
    if (is_ascii_digit(peek())) fail(fmt::format("too many digits in {}", what));
    return value;
  }

  // [+|-]h[h..][:mm[:ss]] in seconds, the hours capped at `max_hours`.
  std::int32_t signed_hms(int max_hour_digits, std::int32_t max_hours, std::string_view what) {
    std::int32_t sign = 1;
    if (accept('-')) {
      sign = -1;
    } else {
      accept('+');
    }
    const std::int32_t hours = number(max_hour_digits, what);
    if (hours > max_hours) fail(fmt::format("{} hours above {}", what, max_hours));
    std::int32_t seconds = hours * 3600;
    if (accept(':')) {
      seconds += two_digits(what) * 60;
      if (accept(':')) seconds += two_digits(what);
    }
    return sign * seconds;
  }

  TzRuleDate date() {
    TzRuleDate d;
    if (accept('J')) {
      d.kind = TzRuleDate::Kind::JulianNoLeap;
      const std::int32_t day = number(3, "a Julian day");
      if (day < 1 || day > 365) fail("Julian day outside 1..365");
      d.day = static_cast<std::uint16_t>(day);
    } else if (accept('M')) {
      d.kind = TzRuleDate::Kind::MonthWeekDay;
      const std::int32_t month = number(2, "a month");
      if (month < 1 || month > 12) fail("month outside 1..12");
      expect('.');
      const std::int32_t week = number(1, "a week");
      if (week < 1 || week > 5) fail("week outside 1..5");
      expect('.');
      const std::int32_t weekday = number(1, "a weekday");
      if (weekday > 6) fail("weekday outside 0..6");
      d.month = static_cast<std::uint8_t>(month);
      d.week = static_cast<std::uint8_t>(week);
      d.weekday = static_cast<std::uint8_t>(weekday);
    } else {
      d.kind = TzRuleDate::Kind::DayOfYear;
      const std::int32_t day = number(3, "a day of the year");
      if (day > 365) fail("day of the year outside 0..365");
      d.day = static_cast<std::uint16_t>(day);
    }
    // RFC 8536 widens the time of the change to −167..167 hours.
    if (accept('/')) d.time_seconds = signed_hms(3, 167, "the time of the change");
    return d;
  }

 private:
  std::int32_t two_digits(std::string_view what) {
    if (pos_ + 2 > text_.size() || !is_ascii_digit(text_[pos_]) || !is_ascii_digit(text_[pos_ + 1])) {
      fail(fmt::format("expected two digits of minutes or seconds in {}", what));
    }
    const std::int32_t value = (text_[pos_] - '0') * 10 + (text_[pos_ + 1] - '0');
    if (value > 59) fail(fmt::format("minutes or seconds above 59 in {}", what));
    pos_ += 2;
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Day number (days since 1970-01-01) of a rule date in a year.
std::int64_t rule_day(const TzRuleDate& d, std::int64_t year) {
  switch (d.kind) {
    case TzRuleDate::Kind::JulianNoLeap: {
      const std::int64_t leap_shift = (is_leap_year(year) && d.day >= 60) ? 1 : 0;
      return days_from_civil(year, 1, 1) + d.day - 1 + leap_shift;
    }
    case TzRuleDate::Kind::DayOfYear: return days_from_civil(year, 1, 1) + d.day;
    case TzRuleDate::Kind::MonthWeekDay: break;
  }
  const std::int64_t first = days_from_civil(year, d.month, 1);
  const std::int64_t next = d.month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, d.month + 1u, 1);
  const std::int64_t first_weekday = floor_mod(first + 4, 7);  // 1970-01-01 was a Thursday (0 = Sunday)
  std::int64_t day = first + floor_mod(d.weekday - first_weekday, 7) + 7 * (d.week - 1);
  while (day >= next) day -= 7;  // week 5 means the last one
  return day;
}

// ---- TZif ----

constexpr std::size_t kHeaderSize = 44;

struct TzifCounts {
  std::uint64_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

[[noreturn]] void bad_tzif(std::string_view what) {
  throw qv::Error(ErrorCategory::ValueError, fmt::format("invalid TZif data: {}", what));
}

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

std::int64_t be64(std::string_view bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int64_t>(v);  // two's complement, as the format stores it
}

TzifCounts read_header(std::string_view bytes, std::size_t at) {
  if (bytes.size() < kHeaderSize || at > bytes.size() - kHeaderSize) bad_tzif("truncated header");
  if (bytes.substr(at, 4) != "TZif") bad_tzif("missing TZif magic");
  TzifCounts c;
  c.isut = be32(bytes, at + 20);
  c.isstd = be32(bytes, at + 24);
  c.leap = be32(bytes, at + 28);
  c.time = be32(bytes, at + 32);
  c.type = be32(bytes, at + 36);
  c.chars = be32(bytes, at + 40);
  return c;
}

// Counts are 32-bit, so the sizes cannot overflow 64 bits.
std::uint64_t block_size(const TzifCounts& c, std::uint64_t time_size) {
  return c.time * time_size + c.time + c.type * 6 + c.chars + c.leap * (time_size + 4) + c.isstd + c.isut;
}

}  // namespace

TzRule parse_tz_rule(std::string_view text) {
  RuleReader in(text);
  TzRule rule;
  rule.std_abbrev = in.name();
  // POSIX offsets count west of UTC and stay within 24 hours.
  rule.std_offset = -in.signed_hms(2, 24, "the offset");
  if (in.at_end()) return rule;

  rule.has_dst = true;
  rule.dst_abbrev = in.name();
  rule.dst_offset = (in.peek() == ',' || in.at_end()) ? rule.std_offset + 3600 : -in.signed_hms(2, 24, "the offset");
  if (in.at_end()) in.fail("a DST part needs its start and end rule");
  in.expect(',');
  rule.dst_start = in.date();
  in.expect(',');
  rule.dst_end = in.date();
  if (!in.at_end()) in.fail("unexpected text after the rule");
  return rule;
}

TzRuleInfo tz_rule_info_at(const TzRule& rule, std::int64_t utc_seconds) {
  if (!rule.has_dst) return {rule.std_offset, false};
  const std::int64_t year = civil_from_days(floor_div(utc_seconds, kSecondsPerDay)).year;
  // The changes of the year before last up to the next year: with the time of a change
  // allowed up to ±167 hours, the latest one at or before the instant is among them.
  bool found = false;
  std::int64_t latest = 0;
  bool latest_dst = false;
  auto consider = [&](std::int64_t at, bool to_dst) {
    if (at > utc_seconds) return;
    // On a tie the DST start wins: that is how "DST all year" is written (RFC 8536 3.3.1).
    if (!found || at > latest || (at == latest && to_dst)) {
      found = true;
      latest = at;
      latest_dst = to_dst;
    }
  };
  for (std::int64_t y = year - 2; y <= year + 1; ++y) {
    consider(rule_day(rule.dst_start, y) * kSecondsPerDay + rule.dst_start.time_seconds - rule.std_offset, true);
    consider(rule_day(rule.dst_end, y) * kSecondsPerDay + rule.dst_end.time_seconds - rule.dst_offset, false);
  }
  return latest_dst ? TzRuleInfo{rule.dst_offset, true} : TzRuleInfo{rule.std_offset, false};
}

const std::string& tz_rule_abbrev(const TzRule& rule, const TzRuleInfo& info) {
  return info.is_dst ? rule.dst_abbrev : rule.std_abbrev;
}

TzifTail parse_tzif_tail(std::string_view bytes) {
  const TzifCounts v1 = read_header(bytes, 0);
  const char version = bytes[4];
  if (version == '\0') return {};  // version 1 has no footer
  if (version < '2') bad_tzif("unknown version");

  const std::uint64_t second_header = kHeaderSize + block_size(v1, 4);
  if (second_header > bytes.size()) bad_tzif("truncated version 1 data");
  const TzifCounts c = read_header(bytes, static_cast<std::size_t>(second_header));
  if (c.type == 0 || c.chars == 0) bad_tzif("no local time types");
  if ((c.isstd != 0 && c.isstd != c.type) || (c.isut != 0 && c.isut != c.type)) {
    bad_tzif("indicator counts differ from the type count");
  }
  const std::uint64_t data = second_header + kHeaderSize;
  const std::uint64_t footer_at = data + block_size(c, 8);
  if (footer_at > bytes.size()) bad_tzif("truncated data");

  // "\n<TZ text>\n" closes the file.
  const std::string_view rest = bytes.substr(static_cast<std::size_t>(footer_at));
  if (rest.size() < 2 || rest.front() != '\n' || rest.back() != '\n') bad_tzif("missing footer");
  const std::string_view footer = rest.substr(1, rest.size() - 2);
  if (footer.find('\n') != std::string_view::npos) bad_tzif("text after the footer");

  TzifTail tail;
  tail.footer = std::string(footer);
  tail.has_leap_seconds = c.leap != 0;
  if (c.time != 0) tail.last_transition = be64(bytes, static_cast<std::size_t>(data + (c.time - 1) * 8));
  return tail;
}

}  // namespace qv::types
