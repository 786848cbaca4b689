// Distinct labels, duplicate masks, deduplicated copies and distinct counts. Nothing
// sorts: equal labels meet by direct addressing or hashing and results keep the order
// of first occurrence. Each operation works on the cheapest keys the index has (typed
// Int64 values, NaT-free nanoseconds, canonical float keys) before the labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"

namespace qv::index {

// Which occurrence of a repeated label is not a duplicate.
enum class DuplicateKeep : std::uint8_t { First = 0, Last = 1, Neither = 2 };

// One byte per label: 1 for a duplicate.
using DuplicateMask = std::vector<std::uint8_t>;

// The distinct labels in order of first occurrence (a copy keeping the id when the
// index is known to be unique).
Index index_unique(const Index& index);
DuplicateMask index_duplicated(const Index& index, DuplicateKeep keep);
// The labels whose mask entry is 0, in index order.
Index index_drop_duplicates(const Index& index, DuplicateKeep keep);
// Distinct labels that are not missing.
std::uint64_t index_nunique(const Index& index);

// No repeated label, known without a scan: an increasing Int64 range, or a sorted kind.
bool index_known_unique(const Index& index);

// Kernels over 64-bit keys; dense key ranges use bitsets, others a hash table.
std::vector<std::int64_t> int64_unique_values(std::span<const std::int64_t> keys);
std::uint64_t int64_count_distinct(std::span<const std::int64_t> keys);
DuplicateMask int64_duplicated_mask(std::span<const std::int64_t> keys, DuplicateKeep keep);
// The number of labels, or of labels that are not missing.
std::uint64_t count_present_labels(std::span<const IndexLabel> labels, bool skip_missing);

// Keys equal exactly when the labels are: all Float64 labels (NaNs share one key,
// -0.0 is 0.0); none when another kind is present.
std::optional<std::vector<std::int64_t>> float_label_keys(std::span<const IndexLabel> labels);
// The nanoseconds of an index whose labels are all of `kind` (Datetime64 or
// Timedelta64), none of them NaT; none otherwise or when empty.
std::optional<std::vector<std::int64_t>> index_nat_free_ns(const Index& index, types::IndexLabelKind kind);

}  // namespace qv::index
