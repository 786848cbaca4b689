// Operations on the engine value of a PeriodIndex: frequency conversion, timestamps,
// calendar fields and text, differences, masks, take, unique and equality.
//
// Every operation builds a new value; the first failing period ends it (IndexEngineError).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/datetime_kernels.h"
#include "index/index.h"
#include "index/period_index.h"

namespace qv::index {

using PeriodIndexData = PeriodIndex;

PeriodIndexData period_index_from_ordinals(std::span<const std::int64_t> ordinals, PeriodFreq freq);
PeriodIndexData period_index_copy(const PeriodIndexData& index);

// `how`: "s", "b", "start", "begin" or "e", "end", "finish" (trimmed, any case); empty
// means end. Throws InvalidArgument for an unknown freq or how.
PeriodIndexData period_index_asfreq(const PeriodIndexData& index, std::string_view freq, std::string_view how);
inline PeriodIndexData period_index_round(const PeriodIndexData& index, std::string_view freq) {
  return period_index_asfreq(index, freq, "end");
}
// An empty how means start here.
Index period_index_to_timestamp(const PeriodIndexData& index, std::string_view how);
// The first (or last) instant of every period, named like the index.
Index period_index_timestamps(const PeriodIndexData& index, bool end);
inline Index period_index_start_time(const PeriodIndexData& index) { return period_index_timestamps(index, false); }
inline Index period_index_end_time(const PeriodIndexData& index) { return period_index_timestamps(index, true); }

// Fields of the representative instant: the last day of day-or-coarser periods.
OptionalI32Values period_index_year(const PeriodIndexData& index);
OptionalI32Values period_index_month(const PeriodIndexData& index);
OptionalI32Values period_index_day(const PeriodIndexData& index);
OptionalI32Values period_index_hour(const PeriodIndexData& index);
OptionalI32Values period_index_minute(const PeriodIndexData& index);
OptionalI32Values period_index_second(const PeriodIndexData& index);
std::vector<std::optional<std::string>> period_index_strftime(const PeriodIndexData& index, std::string_view format);

// The sort key of sort and sort_values.
std::vector<std::int64_t> period_index_ordinals(const PeriodIndexData& index);
// Absent where the partner is out of range or of another frequency.
std::vector<std::optional<std::int64_t>> period_index_diff(const PeriodIndexData& index, std::int64_t periods);

std::vector<std::uint8_t> period_index_isna(const PeriodIndexData& index);
inline std::vector<std::uint8_t> period_index_isnull(const PeriodIndexData& index) { return period_index_isna(index); }
std::vector<std::uint8_t> period_index_notna(const PeriodIndexData& index);
inline std::vector<std::uint8_t> period_index_notnull(const PeriodIndexData& index) {
  return period_index_notna(index);
}

// Throws IndexEngineError OutOfBounds for a position at or past the end.
PeriodIndexData period_index_take(const PeriodIndexData& index, std::span<const std::uint64_t> positions);
PeriodIndexData period_index_unique(const PeriodIndexData& index);
bool period_index_equals(const PeriodIndexData& a, const PeriodIndexData& b);
// Also equal names, and equal freqs when there are no labels.
bool period_index_identical(const PeriodIndexData& a, const PeriodIndexData& b);

// keep First, Last or Neither (0, 1, 2): 1 marks a duplicate.
std::vector<std::uint8_t> period_index_duplicated(const PeriodIndexData& index, std::uint8_t keep);

}  // namespace qv::index
