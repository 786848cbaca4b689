// Repeated values of a Series: duplicate flags under a keep rule, and the Series without
// the flagged rows. Only values count, never index labels; nothing runs on workers.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/model/series.h"
#include "index/uniqueness.h"
#include "types/index_label.h"

namespace qv::frame {

using index::DuplicateKeep;
// One byte per row, in row order: 1 for a duplicate.
using DuplicateFlags = std::vector<std::uint8_t>;

// A Bool Series of the flags, with the source's index and name.
Series series_duplicated(const Series& series, DuplicateKeep keep);
// The rows whose flag is 0, in source order, with their labels; name, dtype, time zone and
// categories kept.
Series series_drop_duplicates(const Series& series, DuplicateKeep keep);

// Int64 values without missing rows: a direct table over value - min while the span is at
// most min(16 x rows, 2^24), else the hashed variant.
DuplicateFlags int64_duplicate_flags(std::span<const std::int64_t> values, DuplicateKeep keep);
// Open addressing under the SplitMix64 finaliser; any 64-bit value.
DuplicateFlags hashed_int64_duplicate_flags(std::span<const std::int64_t> values, DuplicateKeep keep);
// Datetime64 (Timedelta64) values held as typed nanoseconds, every row valid and none NaT,
// outside categoricals; none otherwise.
std::optional<DuplicateFlags> datetime_duplicate_flags(const Series& series, DuplicateKeep keep);
std::optional<DuplicateFlags> timedelta_duplicate_flags(const Series& series, DuplicateKeep keep);

// Texts of a Utf8 column without missing rows, by a hash table of borrowed texts.
DuplicateFlags text_duplicate_flags(const columnar::Utf8View& texts, DuplicateKeep keep);

// Texts seen so far, and texts counted (borrowed views: the column must outlive them).
using TextSeenSet = absl::flat_hash_set<std::string_view>;
using TextCounts = absl::flat_hash_map<std::string_view, std::uint64_t>;
// Inserts the text; true when it was already there.
bool text_seen_flag(TextSeenSet& seen, std::string_view text);
// True when the text was counted more than once; false when it was not counted.
bool text_count_flag(const TextCounts& counts, std::string_view text);

// The positions of the 0 flags, ascending.
std::vector<std::uint64_t> unflagged_positions(std::span<const std::uint8_t> flags);
// Copies of the index labels at the positions, in order (positions checked).
std::vector<types::IndexLabel> gather_labels_at(const Index& index, std::span<const std::uint64_t> positions);
// The values at the positions, in order, as a column of the source's dtype.
Column gather_values_at(const Column& values, std::span<const std::uint64_t> positions);
// A Bool Series of the flags over a copy of the source's index and name.
Series bool_series_like(const Series& series, DuplicateFlags flags);

}  // namespace qv::frame
