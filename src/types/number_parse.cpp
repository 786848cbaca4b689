// The decimal number reader shared by the text readers and the integer-to-float
// conversion. One left-to-right scan, no allocation.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "types/error.h"
#include "types/scalar_parse.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

constexpr int kMaxPow10 = 308;
constexpr int kDigitBudget = 17;
// Powers of ten up to 10^22 are exact doubles.
constexpr int kExactPow10 = 22;
constexpr int kMaxExponentDigits = 17;
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

// 10^0 … 10^308, each the double nearest to its power (read from "1eN" by the correctly
// rounded reader), built once.
const std::array<double, kMaxPow10 + 1>& pow10_table() {
  static const std::array<double, kMaxPow10 + 1> table = [] {
    std::array<double, kMaxPow10 + 1> t{};
    char buf[8];
    for (int e = 0; e <= kMaxPow10; ++e) {
      const int n = std::snprintf(buf, sizeof buf, "1e%d", e);
      std::from_chars(buf, buf + n, t[e]);
    }
    return t;
  }();
  return table;
}

}  // namespace

double pow10_f64(int e) {
  const int magnitude = e < 0 ? -e : e;
  QV_CHECK(magnitude <= kMaxPow10, "power of ten exponent out of range");
  return pow10_table()[magnitude];
}

NumberParse parse_signed_number_text(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  constexpr NumberParse kNotANumber{NumberParseStatus::NotANumber, 0.0};
  constexpr NumberParse kInvalid{NumberParseStatus::Invalid, 0.0};

  if (p == end) return kNotANumber;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    if (++p == end) return kNotANumber;
  }
  if (!is_ascii_digit(*p) && !(*p == '.' && p + 1 < end && is_ascii_digit(p[1]))) return kNotANumber;

  // Exact integer accumulation up to 2^53, then a float accumulator.
  std::uint64_t exact = 0;
  double approx = 0.0;
  bool in_float = false;
  auto push_digit = [&](int d) {
    if (in_float) {
      approx = approx * 10.0 + d;
      return;
    }
    const std::uint64_t next = exact * 10 + static_cast<std::uint64_t>(d);  // exact ≤ 2^53: no wrap
    if (next <= kExactLimit) {
      exact = next;
    } else {
      in_float = true;
      approx = static_cast<double>(exact) * 10.0 + d;
    }
  };

  const char* const body = p;  // the number without its sign
  int used = 0;
  bool dropped = false;  // a digit past the budget: the accumulation is not exact
  std::int64_t exponent = 0;
  for (; p < end && is_ascii_digit(*p); ++p) {
    if (used < kDigitBudget) {
      push_digit(*p - '0');
      ++used;
    } else {
      ++exponent;  // a dropped integer digit still scales the value
      dropped = true;
    }
  }
  if (p < end && *p == '.') {
    ++p;  // a point without digits after it just ends the mantissa ("1." and "1.e5")
    for (; p < end && is_ascii_digit(*p); ++p) {
      if (used < kDigitBudget) {
        push_digit(*p - '0');
        ++used;
        --exponent;
      } else {
        dropped = true;
      }
    }
  }

  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      ++p;
    }
    int digits = 0;
    std::int64_t value = 0;
    for (; p < end && is_ascii_digit(*p); ++p) {
      if (++digits > kMaxExponentDigits) return kInvalid;
      value = value * 10 + (*p - '0');  // ≤ 17 digits: fits
    }
    if (digits == 0) return kInvalid;
    exponent += exp_negative ? -value : value;
  }
  if (p != end) return kInvalid;

  // An exact mantissa times an exact power of ten rounds once: the nearest double. Any
  // other text (digits past the budget, a mantissa past 2^53, a larger power) goes to the
  // correctly rounded reader, so no digit of the text is lost.
  if (!dropped && !in_float && exponent >= -kExactPow10 && exponent <= kExactPow10) {
    const double m = static_cast<double>(exact);
    const double v = exponent >= 0 ? m * pow10_f64(static_cast<int>(exponent))
                                   : m / pow10_f64(static_cast<int>(-exponent));
    return {NumberParseStatus::Valid, negative ? -v : v};
  }
  if (exponent <= kMaxPow10) {
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(body, end, v);
    if (ptr == end && ec == std::errc()) {
      if (std::isinf(v)) return kInvalid;
      return {NumberParseStatus::Valid, negative ? -v : v};
    }
    if (ptr == end && ec == std::errc::result_out_of_range) {
      // Past the double range: too large is no number; too small is zero.
      if (exponent >= 0) return kInvalid;
      return {NumberParseStatus::Valid, 0.0};
    }
  }

  const double mantissa = in_float ? approx : static_cast<double>(exact);
  double value;
  if (exponent > kMaxPow10) {
    return kInvalid;
  } else if (exponent >= 0) {
    value = mantissa * pow10_f64(static_cast<int>(exponent));
  } else if (exponent >= -kMaxPow10) {
    value = mantissa / pow10_f64(static_cast<int>(-exponent));
  } else if (exponent >= -2 * kMaxPow10) {
    value = (mantissa / pow10_f64(static_cast<int>(-exponent - kMaxPow10))) / pow10_f64(kMaxPow10);
  } else {
    return {NumberParseStatus::Valid, 0.0};  // underflow: +0.0 whatever the sign
  }
  if (std::isinf(value)) return kInvalid;
  return {NumberParseStatus::Valid, negative ? -value : value};
}

double int_to_f64_as_text(std::int64_t v) {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (magnitude <= kExactLimit) return static_cast<double>(v);
  // Above 2^53 the readers' rounding decides, so a number converts like its text.
  const fmt::format_int digits(v);
  const NumberParse parsed = parse_signed_number_text(std::string_view(digits.data(), digits.size()));
  if (parsed.status == NumberParseStatus::Valid) return parsed.value;
  return static_cast<double>(v);
}

}  // namespace qv::types
