// Label-by-label kernels shared by the datetime and timedelta index operations:
// the zone check before a join, rounding to a multiple, time-of-day selection, the
// calendar fields of datetime labels and the loops that turn labels into typed vectors.
//
// A missing datetime is a NaT Null label or a Datetime64 label holding NaT; every kernel
// treats both alike. Fields read the value as it is (callers pass wall-clock values).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"
#include "types/scalar.h"

namespace qv::index {

enum class RoundMode : std::uint8_t { Floor = 0, Ceil = 1, Round = 2 };

// Throws IndexEngineError TimeZoneMismatch when exactly one side has a zone, both sides
// hold datetimes only and neither is empty.
void check_tz_join(const Index& left, const Index& right);

// The multiple of `step` (>= 1) below, above or nearest (ties to the even multiple);
// saturates at the 64-bit limits.
std::int64_t round_to_multiple(std::int64_t value, std::int64_t step, RoundMode mode);

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" as nanoseconds since midnight. Throws
// IndexEngineError InvalidArgument naming `label`.
std::int64_t parse_time_of_day(std::string_view text, std::string_view label);

// Ascending positions of non-missing datetime labels at that time of day.
std::vector<std::int64_t> positions_at_time(std::span<const IndexLabel> labels, std::int64_t time_ns);
// A window whose end lies before its start runs across midnight.
std::vector<std::int64_t> positions_between_time(std::span<const IndexLabel> labels, std::int64_t start_ns,
                                                 std::int64_t end_ns, bool include_start, bool include_end);

// ---- calendar fields ----

using OptionalI32Values = std::vector<std::optional<std::int32_t>>;
enum class CalendarField : std::uint8_t { Year, Month, Day, Hour, Minute, Second, Microsecond };
// Over nanosecond values; NaT gives absent. The hot form the label fields run on.
void calendar_field_into(std::span<const std::int64_t> ns, CalendarField field,
                         std::span<std::optional<std::int32_t>> out);
OptionalI32Values calendar_field_values(std::span<const std::int64_t> ns, CalendarField field);

struct IsoCalendar {
  std::int32_t year;
  std::int32_t week;     // 1..53
  std::int32_t weekday;  // Monday 1 .. Sunday 7
  friend bool operator==(const IsoCalendar&, const IsoCalendar&) = default;
};
IsoCalendar iso_calendar_of_ns(std::int64_t ns);

OptionalI32Values labels_year(std::span<const IndexLabel> labels);
OptionalI32Values labels_month(std::span<const IndexLabel> labels);
OptionalI32Values labels_day(std::span<const IndexLabel> labels);
OptionalI32Values labels_hour(std::span<const IndexLabel> labels);
OptionalI32Values labels_minute(std::span<const IndexLabel> labels);
OptionalI32Values labels_second(std::span<const IndexLabel> labels);
OptionalI32Values labels_microsecond(std::span<const IndexLabel> labels);
std::vector<std::optional<IsoCalendar>> labels_isocalendar(std::span<const IndexLabel> labels);
std::vector<std::optional<std::string>> labels_month_name(std::span<const IndexLabel> labels);
std::vector<std::optional<std::string>> labels_day_name(std::span<const IndexLabel> labels);

// ---- collecting loops ----

// The value of every Datetime64 label (NaT included); other kinds are skipped.
std::vector<std::int64_t> datetime_label_values(std::span<const IndexLabel> labels);
// The non-NaT Timedelta64 values; everything else is skipped.
std::vector<std::int64_t> present_timedelta_values(std::span<const IndexLabel> labels);
struct LeadingTimedeltas {
  std::vector<std::int64_t> values;
  // A label that is not a Timedelta64, or is NaT, ended the run.
  bool stopped = false;
};
LeadingTimedeltas leading_timedelta_values(std::span<const IndexLabel> labels);
// The value at each position (inside the labels), NaT where the label is of another kind.
std::vector<std::int64_t> gathered_datetime_values(std::span<const IndexLabel> labels,
                                                   std::span<const std::uint64_t> positions);
std::vector<std::int64_t> gathered_timedelta_values(std::span<const IndexLabel> labels,
                                                    std::span<const std::uint64_t> positions);
// round_to_multiple of each non-missing value of the kind, NaT otherwise.
std::vector<std::int64_t> rounded_datetime_values(std::span<const IndexLabel> labels, std::int64_t step,
                                                  RoundMode mode);
std::vector<std::int64_t> rounded_timedelta_values(std::span<const IndexLabel> labels, std::int64_t step,
                                                   RoundMode mode);
// strftime of each non-missing datetime (an instant shown in `zone` when given).
std::vector<std::optional<std::string>> formatted_datetime_values(std::span<const IndexLabel> labels,
                                                                  std::string_view format,
                                                                  std::optional<std::string_view> zone);
// The wall values of naive labels bound for `zone`: NaT stays NaT, and a label that is
// neither a datetime nor NaT cannot be placed in a zone (throws InvalidArgument).
std::vector<std::int64_t> naive_wall_values(std::span<const IndexLabel> labels, std::string_view zone);
// Each wall time of naive_wall_values placed in the zone, raising on skipped or repeated
// times. Throws IndexEngineError TimeZone or InvalidArgument.
std::vector<std::int64_t> localised_datetime_values(std::span<const IndexLabel> labels, std::string_view zone);
// Each value as a decimal Utf8 label.
LabelVec decimal_text_labels(std::span<const std::int64_t> values);
// Absent entries become NaT; the index takes a copy of the name.
Index timedelta_index_from_optional(std::vector<std::optional<std::int64_t>> values,
                                    const std::optional<LabelName>& name);

// "mixed" when some label is missing, else `type_name`.
std::string_view inferred_type_or_mixed(std::span<const IndexLabel> labels, std::string_view type_name);

}  // namespace qv::index
