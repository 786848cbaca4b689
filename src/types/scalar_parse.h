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

// Throw TypesError::value_not_parseable; the try_ forms are the per-value probes.
PeriodValue parse_period_text(std::string_view text);
std::optional<PeriodValue> try_parse_period_text(std::string_view text);
IntervalValue parse_interval_text(std::string_view text);
std::optional<IntervalValue> try_parse_interval_text(std::string_view text);

enum class NarrowWidth : std::uint8_t {
  Int8 = 0, Int16 = 1, Int32 = 2, UInt8 = 3, UInt16 = 4, UInt32 = 5, UInt64 = 6, Float32 = 7,
};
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
