// Frequency and offset alias texts: the canonical alias of any accepted spelling,
// fixed-length ("tick") frequencies scaled by a number, and the step of a rounding
// frequency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::index {

// The fixed-length units, coarsest first; the value is the unit's number.
enum class TickUnit : std::uint8_t { Day = 0, Hour = 1, Minute = 2, Second = 3, Milli = 4, Micro = 5, Nano = 6 };

// "D", "h", "min", "s", "ms", "us", "ns".
std::string_view tick_unit_code(TickUnit unit);
std::int64_t tick_unit_nanos(TickUnit unit);

// The code alone for a multiplier of 1, else the multiplier in decimal then the code.
std::string format_freq_multiplier(std::int64_t multiplier, std::string_view code);

// The canonical alias ("Q" → "QE-DEC", "AS-jul" → "YS-JUL", "-1T" → "-1min"), or none
// when the text is no offset alias. Blanks around the text are ignored.
std::optional<std::string> parse_freq_offset(std::string_view text);

struct TickAlias {
  std::int64_t multiplier;
  TickUnit unit;
};
// A multiplier and one of the canonical tick codes, matched exactly; none otherwise.
std::optional<TickAlias> parse_tick_alias(std::string_view text);

// The tick alias divided by `divisor` at the coarsest exact unit ("1D" / 24 → "h");
// none when the text is no tick alias, the quotient is not finite or overflows, or it
// vanishes at the unit's resolution.
std::optional<std::string> divide_tick_alias(std::string_view text, double divisor);

struct TickProduct {
  enum class Status : std::uint8_t { Alias = 0, None = 1, Error = 2 };
  Status status;
  // The alias, or for Error the message the caller raises.
  std::string text;
};
// The tick alias multiplied by `factor`, moving to finer units until the product is a
// whole number ("1h" × 1.5 → "90min").
TickProduct multiply_tick_alias(std::string_view text, double factor);

// The step in nanoseconds of the freq of floor/ceil/round: a bare duration unit name or
// a duration text. Throws IndexEngineError InvalidArgument naming `label` when it does
// not read or is below 1 ns.
std::int64_t parse_rounding_freq(std::string_view text, std::string_view label);

}  // namespace qv::index
