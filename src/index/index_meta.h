// Index metadata and once-computed facts.
//
// Facts that need a scan are computed once per label sequence: per record
// (has-duplicates, sorted kind), per family of copies (monotonic flags), or per id in
// a process-wide cache (label kinds, pairwise equality). Ranges answer from their
// parameters without any scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "index/index.h"

namespace qv::index {

// ---- derived indexes ----

// The new index with the source's name, and its time zone, categories and dtype hint
// where they still fit the new labels. Frequency, span and facts are not inherited.
Index index_inherit_metadata(const Index& source, Index new_index);
Index index_from_labels_like(const Index& source, LabelVec labels);
Index index_inherit_dtype_hint(const Index& source, Index new_index);

// ---- once-computed facts ----

bool index_is_monotonic_increasing(const Index& index);
bool index_is_monotonic_decreasing(const Index& index);
bool index_has_duplicates(const Index& index);
inline bool index_is_unique(const Index& index) { return !index_has_duplicates(index); }
// The has-duplicates scan itself (index_has_duplicates runs it at most once).
bool index_compute_has_duplicates(const Index& index);
bool int64_has_duplicate(std::span<const std::int64_t> keys);
SortedKind index_sorted_kind(const Index& index);
bool index_hasnans(const Index& index);

// Direct addressing over integer keys: slot k - min of span slots. Chosen when the
// span is at most 2^26 and at most 16 times the key count; hashing otherwise.
inline constexpr std::uint64_t kDenseKeyMaxSpan = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kDenseKeySpanFactor = 16;
struct DenseKeyRange {
  std::int64_t min;
  std::uint64_t span;
};
// None for an empty run or keys spread too wide.
std::optional<DenseKeyRange> dense_key_range(std::span<const std::int64_t> keys);
// The same rule for keys whose extremes are already known.
std::optional<DenseKeyRange> dense_key_range_of(std::int64_t min, std::int64_t max, std::uint64_t count);

// One bit per label kind; the empty set means no labels.
using LabelKindSet = std::uint16_t;
inline constexpr LabelKindSet kKindInt64 = 1;
inline constexpr LabelKindSet kKindUtf8 = 2;
inline constexpr LabelKindSet kKindTimedelta64 = 4;
inline constexpr LabelKindSet kKindDatetime64 = 8;
inline constexpr LabelKindSet kKindFloat64 = 16;
inline constexpr LabelKindSet kKindBool = 32;
inline constexpr LabelKindSet kKindObject = 64;
inline constexpr LabelKindSet kKindPeriod = 128;
inline constexpr LabelKindSet kKindInterval = 256;
inline constexpr LabelKindSet kKindNaTNull = 512;
inline constexpr LabelKindSet kKindOtherNull = 1024;
LabelKindSet label_kind_bit(const IndexLabel& label);
LabelKindSet index_label_kinds(const Index& index);

// ---- equality ----

// Same time zone and equal label sequences (label_eq), whatever the storage.
bool index_equals(const Index& a, const Index& b);
inline bool index_equals_forward(const Index& a, const Index& b) { return index_equals(a, b); }
// Same length and label_eq position by position, whatever the time zones say.
bool index_labels_equal(const Index& a, const Index& b);
// index_equals and equal names.
bool index_identical(const Index& a, const Index& b);

// ---- dtype and size ----

// "object", "int64", "int32", "float64", "bool", "datetime64[ns]", "timedelta64[ns]".
std::string_view index_dtype_name(const Index& index);
inline bool index_is_object_dtype(const Index& index) { return index_dtype_name(index) == "object"; }
// "empty", "integer", "floating", "string", "boolean", "datetime64", "timedelta64",
// "period", "interval" or "mixed".
std::string_view index_inferred_type(const Index& index);
// Bytes held by the labels; saturates at the largest 64-bit value.
std::uint64_t index_memory_usage(const Index& index, bool deep);
inline std::uint64_t index_memory_usage_forward(const Index& index) { return index_memory_usage(index, false); }

// ---- time zone, frequency, categories ----

std::optional<std::string> index_tz(const Index& index);
std::optional<std::string> index_freq(const Index& index);
// Throws IndexEngineError: TimeZone for an unknown zone, InvalidArgument when a label
// is not a datetime or NaT.
Index index_with_tz(Index index, std::optional<std::string_view> tz);
inline Index index_with_tz_forward(Index index, std::optional<std::string_view> tz) {
  return index_with_tz(std::move(index), tz);
}
// The zone of a combination of two indexes: none when either is naive, the common zone,
// else "UTC".
std::optional<std::string> combined_tz(const Index& a, const Index& b);
Index index_with_freq(Index index, std::optional<std::string> freq);
inline Index index_replace_freq(Index index, std::optional<std::string> freq) {
  return index_with_freq(std::move(index), std::move(freq));
}
// The frequency after taking positions: kept for a regular run of positions, scaled by
// its step.
std::optional<std::string> freq_after_take(const std::optional<std::string>& freq,
                                           std::span<const std::int64_t> positions);
// "D" by 2 is "2D"; "2h" by -1 is "-2h".
std::optional<std::string> scale_freq_text(std::string_view freq, std::int64_t factor);
struct FreqMultiplier {
  std::int64_t multiplier;
  std::string unit;
};
std::optional<FreqMultiplier> split_freq_multiplier(std::string_view freq);
// Throws IndexEngineError InvalidArgument when a label is neither missing nor a category.
Index index_with_categories(Index index, std::optional<IndexCategories> categories);

}  // namespace qv::index
