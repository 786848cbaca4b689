// The three text forms of a 64-bit float. They differ and must not be mixed up:
//   display: messages and value display; no exponent, no ".0" ("1", "1e19" → digits).
//   debug:   inside debug texts; ".0" kept, exponent outside [1e-4, 1e16) ("1e16").
//   repr:    Python's float repr ("1.0", "1e+16", "1.5e-07").
#pragma once

#include <string>

namespace qv::types {

// "2", "0.1", "10000000000000000", "NaN", "inf", "-inf".
std::string float_display_text(double x);
void float_display_into(std::string& out, double x);
// "1.0", "0.1", "1e16", "1.5e-7", "NaN", "inf", "-inf".
std::string float_debug_text(double x);
// "1.0", "1e+16", "1.5e-07", "nan", "inf", "-inf".
std::string format_float(double x);
void format_float_into(std::string& out, double x);

// Shortest decimal digits that read back as |x| (finite, non-zero x): digits without
// sign or point and the decimal exponent of the first digit (x = 0.d1d2… × 10^(exp+1)).
struct ShortestDigits {
  char digits[20];
  int count;
  int exponent;
};
ShortestDigits shortest_digits(double x);

}  // namespace qv::types
