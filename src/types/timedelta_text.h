// Durations read from text, with the errors a caller reports, and the components of a
// duration. The display text of a duration is format_timedelta_ns (time_text.h); the
// Optional-returning probe used by casts is parse_timedelta_text (scalar_parse.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/error.h"

namespace qv::types {

// "overflow in timedelta computation" or "invalid timedelta string: {}".
class TimedeltaError : public qv::Error {
 public:
  enum class Kind : std::uint8_t { Overflow = 0, Invalid = 1 };
  static TimedeltaError overflow();
  static TimedeltaError invalid(std::string text);
  Kind kind() const { return kind_; }
  // Invalid only: the text in the message.
  const std::string& text() const { return text_; }

 private:
  TimedeltaError(Kind kind, std::string message, std::string text)
      : Error(ErrorCategory::ValueError, std::move(message)), kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

std::string timedelta_error_display(const TimedeltaError& error);

// The outcome of reading a duration, without allocating or throwing: per-value callers
// test it, others turn a failure into the TimedeltaError with to_error().
struct TimedeltaParse {
  enum class Status : std::uint8_t { Ok = 0, Overflow = 1, Invalid = 2, OnlyLeadingNegative = 3 };
  Status status = Status::Ok;
  std::int64_t ns = 0;
  // Invalid and OnlyLeadingNegative: the trimmed text without its leading sign (a view
  // into the text that was read).
  std::string_view text;

  bool ok() const { return status == Status::Ok; }
  TimedeltaError to_error() const;
};
TimedeltaParse try_parse_timedelta_text(std::string_view text);
// The value, or throws TimedeltaError.
std::int64_t parse_timedelta_text_or_throw(std::string_view text);

// Size of a unit word in nanoseconds (case-insensitive; the empty word is days).
std::optional<std::int64_t> timedelta_unit_nanos(std::string_view word);
// "[±]H:[±]M[:[±]S[.fraction]]", fields not range-checked; none when not that form or on
// overflow.
std::optional<std::int64_t> parse_clock_duration(std::string_view text);

// Days, hours, minutes, seconds, milliseconds, microseconds, nanoseconds; only the days
// are negative for a negative duration; NaT gives zeros.
struct TimedeltaComponents {
  std::int64_t days = 0;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
  std::int64_t milliseconds = 0;
  std::int64_t microseconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const TimedeltaComponents&, const TimedeltaComponents&) = default;
};
TimedeltaComponents timedelta_components(std::int64_t ns);

}  // namespace qv::types
