// Dense group ids of a SeriesGroupBy key: one id per row, numbered by first appearance,
// straight from the key's typed storage. Computed once per grouping into its cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame/groupby/series_grouping.h"

namespace qv::frame {

// Direct tables over Int64 keys hold at most min(16 * rows, 2^24) slots.
std::uint64_t series_direct_table_limit(std::uint64_t rows);

// Minimum and span (max - min + 1) of Int64 values, scanned in blocks of 4,096 so that a
// key too wide for a direct table of `limit` slots is given up early; none then, or
// when there are no values.
struct I64KeySpan {
  std::int64_t min = 0;
  std::uint64_t span = 0;
};
std::optional<I64KeySpan> series_i64_key_span(std::span<const std::int64_t> values, std::uint64_t limit);

// The ids of the key's groups when its storage has a fast path (categorical codes
// without missing rows, Int64 without missing values, texts without missing values,
// datetimes or timedeltas without NaT); none otherwise. Never fails.
std::optional<SeriesGroupIds> series_key_group_ids(const SeriesGrouping& grouping);

// The grouping's ids, computed on first use and shared afterwards.
const std::optional<SeriesGroupIds>& series_grouping_ids(const SeriesGrouping& grouping);

// Ids of Int64 values by open addressing; none from 2^32 rows on. Exposed for the
// benchmark and the tests of the wide-key path.
std::optional<SeriesGroupIds> i64_group_ids_open_addressing(std::span<const std::int64_t> values);

}  // namespace qv::frame
