// Stable sort permutations of texts by their UTF-8 bytes.
//
// A most-significant-byte radix sort: each step buckets a range by the byte at one
// depth (texts that have ended form their own bucket), ranges of at most 48 texts or
// past depth 1024 go to a stable comparison sort, and large lists hand their top-level
// buckets to workers. Ascending puts a proper prefix first; descending is the exact
// reverse for unequal texts, and equal texts keep position order both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::columnar {

class Column;
class ValidityMask;

// Lists from this many texts go parallel.
inline constexpr std::uint64_t kTextParallelMinTexts = 32768;
// Ranges up to this many texts are sorted by comparison.
inline constexpr std::uint64_t kTextComparisonMax = 48;
// From this byte depth on the comparison sort takes the whole range.
inline constexpr std::uint64_t kTextMaxRadixDepth = 1024;

// The texts must stay alive for the call.
std::vector<std::uint64_t> column_argsort(std::span<const std::string_view> texts, bool ascending);
// The same over owned texts.
std::vector<std::uint64_t> column_argsort_copy(std::span<const std::string> texts, bool ascending);

// The texts of an all-valid Utf8 column in row order, viewing the column's buffers;
// none when a value is not text.
std::optional<std::vector<std::string_view>> column_utf8_slices(const Column& column);

// Sorts positions[lo, hi) by the texts from byte `depth` on; scratch is as long as
// positions. Every text in the range must be at least `depth` bytes long.
void text_radix_sort_range(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                           std::span<std::uint64_t> scratch, std::uint64_t lo, std::uint64_t hi,
                           std::uint64_t depth, bool ascending);
// The same, handing buckets of a large range to up to `workers` workers.
void text_radix_sort_range_parallel(std::span<const std::string_view> texts, std::span<std::uint64_t> positions,
                                    std::span<std::uint64_t> scratch, std::uint64_t lo, std::uint64_t hi,
                                    std::uint64_t depth, std::uint64_t workers, bool ascending);

// The texts of a contiguous buffer with rows + 1 offsets, row by row.
std::vector<std::string_view> utf8_view_slices(std::span<const char> bytes, std::span<const std::uint64_t> offsets);

// Rows 0 .. rows-1 valid in the mask (rows past its end are missing), ascending.
std::vector<std::uint64_t> mask_valid_positions(const ValidityMask& mask, std::uint64_t rows);
// The text of each row: bytes[offsets[r], offsets[r + 1]).
std::vector<std::string_view> utf8_backing_slices(std::span<const char> bytes, std::span<const std::uint64_t> offsets,
                                                   std::span<const std::uint64_t> rows);
// Appends the rows 0 .. rows-1 that are missing in the mask, ascending.
void append_missing_positions(std::vector<std::uint64_t>& out, const ValidityMask& mask, std::uint64_t rows);

}  // namespace qv::columnar
