// Small number and text facts shared by the readers, casts and conversions.
#pragma once

namespace qv::types {

// An ASCII decimal digit; locale-free, unlike std::isdigit.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// 2^63 as a double: Int64 holds exactly the doubles x with -2^63 <= x < 2^63.
inline constexpr double kTwoPow63 = 9223372036854775808.0;

}  // namespace qv::types
