// Engine operations behind the methods of DatetimeIndex and TimedeltaIndex: rounding,
// time-of-day selection, calendar fields, set operations, duplicates, take, shift,
// diff, membership, reductions, normalize, to_period and inferred frequency.
//
// Clock and calendar work (rounding, fields, time of day, normalize, to_period) reads a
// zoned index in its local wall-clock time; everything else reads the stored instants.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/datetime_kernels.h"
#include "index/index.h"
#include "index/period_index_ops.h"
#include "index/uniqueness.h"

namespace qv::index {

// ---- DatetimeIndex ----

// Throws IndexEngineError InvalidArgument for an unreadable freq, TimeZone when a
// rounded local time does not exist or repeats in the zone.
Index datetime_index_round_mode(const Index& index, std::string_view freq, RoundMode mode);
inline Index datetime_index_floor(const Index& i, std::string_view f) {
  return datetime_index_round_mode(i, f, RoundMode::Floor);
}
inline Index datetime_index_ceil(const Index& i, std::string_view f) {
  return datetime_index_round_mode(i, f, RoundMode::Ceil);
}
inline Index datetime_index_round(const Index& i, std::string_view f) {
  return datetime_index_round_mode(i, f, RoundMode::Round);
}

std::vector<std::int64_t> datetime_indexer_at_time(const Index& index, std::string_view time);
std::vector<std::int64_t> datetime_indexer_between_time(const Index& index, std::string_view start,
                                                        std::string_view end, bool include_start,
                                                        bool include_end);

OptionalI32Values datetime_index_year(const Index& index);
OptionalI32Values datetime_index_month(const Index& index);
OptionalI32Values datetime_index_day(const Index& index);
OptionalI32Values datetime_index_hour(const Index& index);
OptionalI32Values datetime_index_minute(const Index& index);
OptionalI32Values datetime_index_second(const Index& index);
OptionalI32Values datetime_index_microsecond(const Index& index);
std::vector<std::optional<std::string>> datetime_index_month_name(const Index& index);
std::vector<std::optional<std::string>> datetime_index_day_name(const Index& index);
std::vector<std::optional<IsoCalendar>> datetime_index_isocalendar(const Index& index);

// Each instant formatted in the index's zone.
std::vector<std::optional<std::string>> datetime_index_strftime(const Index& index, std::string_view format);

Index datetime_index_difference(const Index& self, const Index& other);
Index datetime_index_intersection(const Index& self, const Index& other);
enum class UnionSort : std::uint8_t { True = 0, False = 1, None = 2 };
Index datetime_index_union(const Index& self, const Index& other, UnionSort sort);

// Throw InvalidArgument when a label is not a Datetime64.
Index datetime_index_drop_duplicates(const Index& index);
Index datetime_index_unique(const Index& index);

// Throws IndexEngineError OutOfBounds for the first position at or past the end.
Index datetime_index_take(const Index& index, std::span<const std::uint64_t> positions);
// Saturating; NaT and other labels become NaT. Keeps name, zone and frequency.
Index datetime_index_shift(const Index& index, std::int64_t periods, std::int64_t step_ns);
// A timedelta index; NaT where the partner is missing or the difference overflows.
Index datetime_index_diff(const Index& index, std::int64_t periods);
std::vector<std::uint8_t> datetime_index_isin(const Index& index, std::span<const std::int64_t> values);

std::optional<std::int64_t> datetime_index_mean(const Index& index);
std::optional<std::int64_t> datetime_index_min(const Index& index);
std::optional<std::int64_t> datetime_index_max(const Index& index);
std::optional<std::int64_t> datetime_index_std(const Index& index);
std::optional<double> datetime_index_var(const Index& index);

// Local midnights; throws TimeZone when a midnight does not exist in the zone.
Index datetime_index_normalize(const Index& index);
// Throws InvalidArgument "to_period: unsupported frequency '{}'" or a conversion error.
PeriodIndexData datetime_index_to_period(const Index& index, std::string_view freq);

// ---- TimedeltaIndex ----

Index timedelta_index_round_mode(const Index& index, std::string_view freq, RoundMode mode);
inline Index timedelta_index_floor(const Index& i, std::string_view f) {
  return timedelta_index_round_mode(i, f, RoundMode::Floor);
}
inline Index timedelta_index_ceil(const Index& i, std::string_view f) {
  return timedelta_index_round_mode(i, f, RoundMode::Ceil);
}
inline Index timedelta_index_round(const Index& i, std::string_view f) {
  return timedelta_index_round_mode(i, f, RoundMode::Round);
}

// The index unchanged when every label is a Timedelta64; else throws InvalidArgument.
Index require_timedelta_labels(Index index);
// "30min", "2D", "W-THU"; none for fewer than three labels, a gap, or uneven steps.
std::optional<std::string> timedelta_index_inferred_freq(const Index& index);
std::vector<std::optional<double>> timedelta_index_total_seconds(const Index& index);
Index timedelta_index_drop_duplicates(const Index& index);
Index timedelta_index_unique(const Index& index);
Index timedelta_index_take(const Index& index, std::span<const std::uint64_t> positions);
Index timedelta_index_shift(const Index& index, std::int64_t periods, std::int64_t step_ns);
std::vector<std::uint8_t> timedelta_index_isin(const Index& index, std::span<const std::int64_t> values);
std::optional<std::int64_t> timedelta_index_mean(const Index& index);
std::optional<std::int64_t> timedelta_index_min(const Index& index);
std::optional<std::int64_t> timedelta_index_max(const Index& index);
std::optional<std::int64_t> timedelta_index_median(const Index& index);
std::optional<std::int64_t> timedelta_index_std(const Index& index);
std::optional<double> timedelta_index_var(const Index& index);
// NaT for labels that are not Timedelta64.
std::vector<std::int64_t> timedelta_index_values(const Index& index);
// Absent for NaT and for labels that are not Timedelta64.
std::vector<std::optional<std::int64_t>> timedelta_index_optional_values(const Index& index);

}  // namespace qv::index
