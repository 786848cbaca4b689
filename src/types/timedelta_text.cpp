#include "types/timedelta_text.h"

#include <fmt/format.h>

#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::types {

TimedeltaError TimedeltaError::overflow() {
  return TimedeltaError(Kind::Overflow, "overflow in timedelta computation", {});
}

TimedeltaError TimedeltaError::invalid(std::string text) {
  std::string message = fmt::format("invalid timedelta string: {}", text);
  return TimedeltaError(Kind::Invalid, std::move(message), std::move(text));
}

std::string timedelta_error_display(const TimedeltaError& error) { return error.message(); }

TimedeltaError TimedeltaParse::to_error() const {
  switch (status) {
    case Status::Overflow: return TimedeltaError::overflow();
    case Status::OnlyLeadingNegative:
      return TimedeltaError::invalid(fmt::format("only leading negative signs are allowed: {}", text));
    case Status::Invalid: return TimedeltaError::invalid(std::string(text));
    case Status::Ok: break;
  }
  QV_PANIC("to_error of a successful timedelta parse");
}

TimedeltaComponents timedelta_components(std::int64_t ns) {
  TimedeltaComponents c;
  if (ns == kNaT) return c;
  const DaySplit split = split_day(ns);
  const std::int64_t r = split.nanos_of_day;
  c.days = split.days;
  c.hours = r / kNanosPerHour;
  c.minutes = r % kNanosPerHour / kNanosPerMinute;
  c.seconds = r % kNanosPerMinute / kNanosPerSecond;
  c.milliseconds = r % kNanosPerSecond / 1'000'000;
  c.microseconds = r % 1'000'000 / 1000;
  c.nanoseconds = r % 1000;
  return c;
}

}  // namespace qv::types
