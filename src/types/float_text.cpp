#include "types/float_text.h"

#include <charconv>
#include <cmath>

namespace qv::types {

ShortestDigits shortest_digits(double x) {
  // Scientific shortest form "d.ddde±XX" holds the digits and the exponent we need.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  ShortestDigits out{};
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out.digits[out.count++] = *p;
  }
  if (p < res.ptr) {
    const char* e = p + 1;
    if (e < res.ptr && *e == '+') ++e;  // from_chars takes no plus sign
    std::from_chars(e, res.ptr, out.exponent);
  }
  return out;
}

namespace {

bool non_finite_into(std::string& out, double x, const char* nan_text) {
  if (std::isnan(x)) {
    out += nan_text;
    return true;
  }
  if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
    return true;
  }
  return false;
}

// Positional layout of the shortest digits; `point_zero` keeps ".0" on integers.
void positional_into(std::string& out, double x, bool point_zero) {
  if (std::signbit(x)) out += '-';
  if (x == 0.0) {
    out += point_zero ? "0.0" : "0";
    return;
  }
  ShortestDigits d = shortest_digits(x);
  const int int_digits = d.exponent + 1;  // digits before the point
  if (int_digits <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-int_digits), '0');
    out.append(d.digits, static_cast<size_t>(d.count));
    return;
  }
  if (d.count <= int_digits) {
    out.append(d.digits, static_cast<size_t>(d.count));
    out.append(static_cast<size_t>(int_digits - d.count), '0');
    if (point_zero) out += ".0";
    return;
  }
  out.append(d.digits, static_cast<size_t>(int_digits));
  out += '.';
  out.append(d.digits + int_digits, static_cast<size_t>(d.count - int_digits));
}

// Scientific layout: mantissa digits with a point after the first when several.
void scientific_into(std::string& out, double x, bool plus_sign, int min_exp_digits) {
  if (std::signbit(x)) out += '-';
  ShortestDigits d = shortest_digits(x);
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
  }
  out += 'e';
  int e = d.exponent;
  if (e < 0) {
    out += '-';
    e = -e;
  } else if (plus_sign) {
    out += '+';
  }
  std::string digits = std::to_string(e);
  if (static_cast<int>(digits.size()) < min_exp_digits)
    out.append(static_cast<size_t>(min_exp_digits) - digits.size(), '0');
  out += digits;
}

bool in_positional_range(double x) {
  const double a = std::fabs(x);
  return a == 0.0 || (a >= 1e-4 && a < 1e16);
}

}  // namespace

void float_display_into(std::string& out, double x) {
  if (non_finite_into(out, x, "NaN")) return;
  positional_into(out, x, false);
}

std::string float_display_text(double x) {
  std::string s;
  float_display_into(s, x);
  return s;
}

std::string float_debug_text(double x) {
  std::string s;
  if (non_finite_into(s, x, "NaN")) return s;
  if (in_positional_range(x))
    positional_into(s, x, true);
  else
    scientific_into(s, x, false, 1);
  return s;
}

void format_float_into(std::string& out, double x) {
  if (non_finite_into(out, x, "nan")) return;
  if (in_positional_range(x))
    positional_into(out, x, true);
  else
    scientific_into(out, x, true, 2);
}

std::string format_float(double x) {
  std::string s;
  format_float_into(s, x);
  return s;
}

}  // namespace qv::types
