#include "types/timestamp_text.h"

#include <fmt/format.h>

#include "types/scalar.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::types {

namespace {


}  // namespace

std::string strftime_ns(std::int64_t local_ns, std::string_view format, const std::optional<StrftimeZone>& zone) {
  std::string out;
  format_strftime(out, local_ns, format, zone);
  return out;
}

std::string strftime_in_zone(std::int64_t instant_ns, std::string_view format,
                             std::optional<std::string_view> zone_text) {
  return format_datetime_strftime(instant_ns, format, zone_text);
}

std::string timestamp_text_with_offset(std::int64_t instant_ns, std::string_view zone_text) {
  return format_zoned_datetime_text(instant_ns, zone_text);
}

std::string zone_abbreviation_at(std::string_view zone_text, std::int64_t instant_ns) {
  return zone_display_text(zone_text, instant_ns);
}

std::string_view month_name_of_ns(std::int64_t ns) {
  if (ns == kNaT) return "NaT";
  return kMonthNames[civil_from_days(split_day(ns).days).month - 1];
}

ZonedInstant parse_timestamp_text(std::string_view text) {
  if (std::optional<ZonedInstant> parsed = parse_datetime_zone_text(text)) return *std::move(parsed);
  throw TypesError::value_not_parseable(std::string(trim_white_space(text)), "Timestamp");
}

namespace {

std::string exact_sum_text(std::int64_t a, std::int64_t b) {
  __int128 sum = static_cast<__int128>(a) + b;
  const bool negative = sum < 0;
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-sum) : static_cast<unsigned __int128>(sum);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  return negative ? "-" + digits : digits;
}

}  // namespace

TimestampOverflowError::TimestampOverflowError(std::int64_t timestamp_ns, std::int64_t delta_ns,
                                               std::string operation)
    : Error(ErrorCategory::ValueError,
            fmt::format("Out of bounds nanosecond timestamp: {}", exact_sum_text(timestamp_ns, delta_ns))),
      timestamp_ns_(timestamp_ns),
      delta_ns_(delta_ns),
      operation_(std::move(operation)) {}

TimestampValue timestamp_add_timedelta_checked(const TimestampValue& t, std::int64_t delta_ns) {
  if (t.ns == kNaT || delta_ns == kNaT) return TimestampValue{kNaT, std::nullopt};
  std::int64_t sum;
  // A sum landing on the NaT value is out of range too, not a missing timestamp.
  if (__builtin_add_overflow(t.ns, delta_ns, &sum) || sum == kNaT) {
    throw TimestampOverflowError(t.ns, delta_ns, "Timestamp::add_timedelta");
  }
  return TimestampValue{sum, t.zone};
}

}  // namespace qv::types
