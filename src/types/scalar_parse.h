// Reading values from text: numbers, periods, intervals, narrow dtype names, and the
// duration and date-time texts of casts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/scalar.h"

namespace qv::types {

// The text without Unicode white space at either end (ASCII blanks, NBSP, U+2000…).
std::string_view trim_white_space(std::string_view text);
// Bytes of the white-space character that starts the text; 0 when it starts with none.
std::size_t white_space_prefix_length(std::string_view text);

enum class NumberParseStatus : std::uint8_t { Valid = 0, Invalid = 1, NotANumber = 2 };
struct NumberParse {
  NumberParseStatus status;
  double value;
};
NumberParse parse_signed_number_text(std::string_view text);
double int_to_f64_as_text(std::int64_t v);
double pow10_f64(int e);

// ASCII letters compare without case; every other byte must match exactly. Inline
// because the float readers of column casts test every row with it.
inline bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The standard float grammar: [sign] (digits [. digits] | . digits) [e [sign] digits],
// or inf, infinity, nan in any case (the sign kept on NaN); no white space. Correctly
// rounded; magnitudes past the double range give ±inf, those below it ±0.0.
std::optional<double> read_standard_float(std::string_view s);

// A decimal integer: an optional sign, then ASCII digits only, no white space; none
// when there are no digits, on any other character, or on overflow. Inline because
// column casts call it once per row; up to 15 digits cannot overflow, so only longer
// texts pay for the checks.
inline std::optional<std::int64_t> parse_decimal_int64(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative || (!s.empty() && s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  if (s.size() <= 15) {
    for (const char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (negative ? -(c - '0') : (c - '0'));
    }
    return v;
  }
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Built negatively for '-', so the smallest value reads.
    if (__builtin_mul_overflow(v, 10, &v)) return std::nullopt;
    if (negative ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v)) return std::nullopt;
  }
  return v;
}

// The spellings of a decimal integer a reader accepts; digits are ASCII only.
enum class DecimalForm : std::uint8_t {
  Signed,        // an optional "+" or "-", leading zeros allowed
  PlusUnsigned,  // an optional "+"
  Unsigned,      // digits only
  Canonical,     // exactly as the value prints: no "+", no leading zero, no "-0"
};
inline std::optional<std::int64_t> parse_decimal_int64(std::string_view s, DecimalForm form) {
  if (s.empty()) return std::nullopt;
  switch (form) {
    case DecimalForm::Signed:
      break;
    case DecimalForm::PlusUnsigned:
      if (s[0] == '-') return std::nullopt;
      break;
    case DecimalForm::Unsigned:
      if (s[0] == '+' || s[0] == '-') return std::nullopt;
      break;
    case DecimalForm::Canonical: {
      if (s[0] == '+') return std::nullopt;
      const std::string_view digits = s[0] == '-' ? s.substr(1) : s;
      if (!digits.empty() && digits[0] == '0' && (digits.size() > 1 || digits.size() < s.size())) return std::nullopt;
      break;
    }
  }
  return parse_decimal_int64(s);
}

// Throw TypesError::value_not_parseable; the try_ forms are the per-value probes.
PeriodValue parse_period_text(std::string_view text);
std::optional<PeriodValue> try_parse_period_text(std::string_view text);
IntervalValue parse_interval_text(std::string_view text);
std::optional<IntervalValue> try_parse_interval_text(std::string_view text);

enum class NarrowWidth : std::uint8_t {
  Int8 = 0, Int16 = 1, Int32 = 2, UInt8 = 3, UInt16 = 4, UInt32 = 5, UInt64 = 6, Float32 = 7,
};
// Bytes one value of the width takes.
constexpr std::uint32_t narrow_width_bytes(NarrowWidth w) {
  switch (w) {
    case NarrowWidth::Int8:
    case NarrowWidth::UInt8: return 1;
    case NarrowWidth::Int16:
    case NarrowWidth::UInt16: return 2;
    case NarrowWidth::Int32:
    case NarrowWidth::UInt32:
    case NarrowWidth::Float32: return 4;
    case NarrowWidth::UInt64: return 8;
  }
  return 8;
}
// The integers a width holds; uint64 tops out at 2^63 - 1, the largest its 64-bit signed
// carrier keeps, and float32 answers that same range.
struct NarrowIntRange {
  std::int64_t lo;
  std::int64_t hi;
};
constexpr NarrowIntRange narrow_int_range(NarrowWidth w) {
  switch (w) {
    case NarrowWidth::Int8: return {-128, 127};
    case NarrowWidth::Int16: return {-32768, 32767};
    case NarrowWidth::Int32: return {-2147483648LL, 2147483647LL};
    case NarrowWidth::UInt8: return {0, 255};
    case NarrowWidth::UInt16: return {0, 65535};
    case NarrowWidth::UInt32: return {0, 4294967295LL};
    case NarrowWidth::UInt64:
    case NarrowWidth::Float32: break;
  }
  return {0, 9223372036854775807LL};
}
// status 0 plain name, 1 nullable name, 2 not a narrow numeric dtype.
struct NarrowDtypeName {
  NarrowWidth width;
  std::uint8_t status;
};
NarrowDtypeName parse_narrow_dtype_name(std::string_view text);

// Duration and date-time texts of casts: none when the text does not read.
std::optional<std::int64_t> parse_timedelta_text(std::string_view text);
struct ZonedInstant {
  std::int64_t ns;
  std::optional<std::string> zone;
};
std::optional<ZonedInstant> parse_datetime_zone_text(std::string_view text);

}  // namespace qv::types
