// Period, Interval and narrow dtype-name texts, and the white-space trim the text
// readers share.
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "types/calendar.h"
#include "types/scalar_parse.h"
#include "types/types_error.h"
#include "types/number_basics.h"

namespace qv::types {

std::size_t white_space_prefix_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 &&
      ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return 3;  // U+2000–U+200A, U+2028, U+2029, U+202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

namespace {

std::size_t white_space_suffix(std::string_view s) {
  if (s.empty()) return 0;
  if (white_space_prefix_length(s.substr(s.size() - 1)) == 1) return 1;
  for (std::size_t len : {std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= len && white_space_prefix_length(s.substr(s.size() - len)) == len) return len;
  }
  return 0;
}

// ---- Period fields ----

// Four characters: four digits, or a sign and three digits.
std::optional<std::int64_t> read_year_field(std::string_view s) {
  if (s.size() != 4) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  std::int64_t value = 0;
  for (; i < 4; ++i) {
    if (!is_ascii_digit(s[i])) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// Two characters: two digits, or "+" and one digit.
std::optional<std::uint32_t> read_two_char_field(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  if (s[0] == '+' && is_ascii_digit(s[1])) return static_cast<std::uint32_t>(s[1] - '0');
  if (is_ascii_digit(s[0]) && is_ascii_digit(s[1])) return static_cast<std::uint32_t>((s[0] - '0') * 10 + (s[1] - '0'));
  return std::nullopt;
}

constexpr PeriodFreq kAnnualDec{PeriodFreqKind::Annual, 12};
constexpr PeriodFreq kQuarterlyDec{PeriodFreqKind::Quarterly, 12};
constexpr PeriodFreq kMonthlyFreq{PeriodFreqKind::Monthly, 0};

std::optional<PeriodValue> read_quarter_form(std::string_view t) {
  if (t.size() != 6 || (t[4] != 'Q' && t[4] != 'q')) return std::nullopt;
  const std::optional<std::int64_t> year = read_year_field(t.substr(0, 4));
  if (!year || t[5] < '1' || t[5] > '4') return std::nullopt;
  return PeriodValue{4 * (*year - 1970) + (t[5] - '1'), kQuarterlyDec};
}

std::optional<PeriodValue> read_date_form(std::string_view t) {
  std::string_view parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '-') {
      if (count == 3) return std::nullopt;
      parts[count++] = t.substr(start, i - start);
      start = i + 1;
    }
  }
  if (count != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2) return std::nullopt;
  const std::optional<std::int64_t> year = read_year_field(parts[0]);
  const std::optional<std::uint32_t> month = read_two_char_field(parts[1]);
  const std::optional<std::uint32_t> day = read_two_char_field(parts[2]);
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  const std::optional<std::uint32_t> length = days_in_month(*year, *month);
  if (!length || *day < 1 || *day > *length) return std::nullopt;
  return PeriodValue{days_from_civil(*year, *month, *day), kDailyFreq};
}

std::optional<PeriodValue> read_month_form(std::string_view t) {
  if (t.size() != 7 || t[4] != '-') return std::nullopt;
  const std::optional<std::int64_t> year = read_year_field(t.substr(0, 4));
  const std::optional<std::uint32_t> month = read_two_char_field(t.substr(5, 2));
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return PeriodValue{12 * (*year - 1970) + (*month - 1), kMonthlyFreq};
}

std::optional<PeriodValue> read_year_form(std::string_view t) {
  if (t.size() != 4) return std::nullopt;
  for (char c : t) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  return PeriodValue{*read_year_field(t) - 1970, kAnnualDec};
}

}  // namespace

// ---- Interval bounds ----

// The standard float grammar: [sign] (digits [. digits] | . digits) [e [sign] digits],
// or inf, infinity, nan in any case; correctly rounded, overflow to ±inf.
std::optional<double> read_standard_float(std::string_view s) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignore_ascii_case(body, "inf") || equals_ignore_ascii_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignore_ascii_case(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

  // Check the shape first: the library reader also takes forms this grammar does not.
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  std::int64_t magnitude = 0;  // rough decimal magnitude, only to tell overflow from underflow
  bool seen_nonzero = false;
  for (; i < body.size() && is_ascii_digit(body[i]); ++i, ++int_digits) {
    if (body[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
  }
  if (i < body.size() && body[i] == '.') {
    for (++i; i < body.size() && is_ascii_digit(body[i]); ++i, ++frac_digits) {
      if (!seen_nonzero) {
        if (body[i] != '0') seen_nonzero = true;
        else --magnitude;
      }
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) exp_negative = body[i++] == '-';
    std::size_t exp_digits = 0;
    std::int64_t exp_value = 0;
    for (; i < body.size() && is_ascii_digit(body[i]); ++i, ++exp_digits) {
      if (exp_value < 1'000'000'000) exp_value = exp_value * 10 + (body[i] - '0');
    }
    if (exp_digits == 0) return std::nullopt;
    magnitude += exp_negative ? -exp_value : exp_value;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_prefix_length(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

// ---- Period ----

std::optional<PeriodValue> try_parse_period_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (equals_ignore_ascii_case(t, "nat")) return PeriodValue{kNaT, kDailyFreq};
  if (auto p = read_quarter_form(t)) return p;
  if (auto p = read_date_form(t)) return p;
  if (auto p = read_month_form(t)) return p;
  return read_year_form(t);
}

PeriodValue parse_period_text(std::string_view text) {
  if (std::optional<PeriodValue> p = try_parse_period_text(text)) return *p;
  throw TypesError::value_not_parseable(std::string(text), "Period");
}

// ---- Interval ----

std::optional<IntervalValue> try_parse_interval_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.size() <= 4) return std::nullopt;
  const char open = t.front();
  const char close = t.back();
  if ((open != '(' && open != '[') || (close != ')' && close != ']')) return std::nullopt;
  const IntervalClosed closed = open == '[' ? (close == ']' ? IntervalClosed::Both : IntervalClosed::Left)
                                            : (close == ']' ? IntervalClosed::Right : IntervalClosed::Neither);
  const std::string_view inner = t.substr(1, t.size() - 2);
  const std::size_t comma = inner.find(',');
  if (comma == std::string_view::npos || inner.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
  const std::optional<double> left = read_standard_float(trim_white_space(inner.substr(0, comma)));
  const std::optional<double> right = read_standard_float(trim_white_space(inner.substr(comma + 1)));
  if (!left || !right) return std::nullopt;
  return IntervalValue{*left, *right, closed, IntervalSubtype::Float64};
}

IntervalValue parse_interval_text(std::string_view text) {
  if (std::optional<IntervalValue> i = try_parse_interval_text(text)) return *i;
  throw TypesError::value_not_parseable(std::string(trim_white_space(text)), "Interval");
}

// ---- narrow dtype names ----

NarrowDtypeName parse_narrow_dtype_name(std::string_view text) {
  struct Entry {
    std::string_view name;
    NarrowWidth width;
    std::uint8_t status;
  };
  using W = NarrowWidth;
  static constexpr Entry kNames[] = {
      {"i1", W::Int8, 0},       {"int8", W::Int8, 0},          {"byte", W::Int8, 0},
      {"Int8", W::Int8, 1},     {"Int8Dtype", W::Int8, 1},     {"i2", W::Int16, 0},
      {"int16", W::Int16, 0},   {"short", W::Int16, 0},        {"Int16", W::Int16, 1},
      {"Int16Dtype", W::Int16, 1}, {"i4", W::Int32, 0},        {"int32", W::Int32, 0},
      {"intc", W::Int32, 0},    {"Int32", W::Int32, 1},        {"Int32Dtype", W::Int32, 1},
      {"u1", W::UInt8, 0},      {"uint8", W::UInt8, 0},        {"ubyte", W::UInt8, 0},
      {"UInt8", W::UInt8, 1},   {"UInt8Dtype", W::UInt8, 1},   {"u2", W::UInt16, 0},
      {"uint16", W::UInt16, 0}, {"ushort", W::UInt16, 0},      {"UInt16", W::UInt16, 1},
      {"UInt16Dtype", W::UInt16, 1}, {"u4", W::UInt32, 0},     {"uint32", W::UInt32, 0},
      {"uintc", W::UInt32, 0},  {"UInt32", W::UInt32, 1},      {"UInt32Dtype", W::UInt32, 1},
      {"u8", W::UInt64, 0},     {"uint64", W::UInt64, 0},      {"uint", W::UInt64, 0},
      {"uintp", W::UInt64, 0},  {"ulonglong", W::UInt64, 0},   {"UInt64", W::UInt64, 1},
      {"UInt64Dtype", W::UInt64, 1}, {"f4", W::Float32, 0},    {"float32", W::Float32, 0},
      {"single", W::Float32, 0}, {"Float32", W::Float32, 1},   {"Float32Dtype", W::Float32, 1},
  };
  std::string_view t = trim_white_space(text);
  if (!t.empty() && (t[0] == '<' || t[0] == '=' || t[0] == '|')) t.remove_prefix(1);
  for (const Entry& e : kNames) {
    if (e.name == t) return {e.width, e.status};
  }
  return {NarrowWidth::Int8, 2};
}

}  // namespace qv::types
