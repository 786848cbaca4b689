// Sort permutations of one column or one slice of 64-bit numbers.
//
// A permutation lists row positions: entry i is the input position of the row placed
// at i. Every sort is stable in both directions: descending order sorts complemented
// keys instead of reversing an ascending result, so tied rows keep ascending position
// order. Missing rows (the mask, a Float64 NaN, a NaT) always come last, in position
// order; callers apply na_position themselves.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::columnar {

class Column;

// Keys from this many up split over workers by their top 16 bits, at most this many.
inline constexpr std::uint64_t kRadixParallelMinKeys = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kRadixMaxWorkers = 16;

// Unsigned key whose order is the order of the signed values; descending keys are the
// complement of the ascending ones.
inline std::uint64_t i64_sort_key(std::int64_t value, bool ascending) {
  const std::uint64_t key = static_cast<std::uint64_t>(value) ^ 0x8000000000000000ULL;
  return ascending ? key : ~key;
}

// The same for doubles: -0.0 and +0.0 share a key. A NaN gets the largest key in both
// directions, so it sorts after +inf ascending and after -inf descending.
inline std::uint64_t f64_sort_key(double value, bool ascending) {
  if (value != value) return ~std::uint64_t{0};
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
  const std::uint64_t key = (bits >> 63) != 0 ? ~bits : bits ^ 0x8000000000000000ULL;
  return ascending ? key : ~key;
}

// The permutation of any column: numeric radix, then the text paths, then a stable
// comparison sort of the materialised values by scalar_sort_cmp.
std::vector<std::uint64_t> column_sort_permutation(const Column& column, bool ascending);

// The radix path of Int64, Float64, Datetime64 and Timedelta64 columns held in typed
// backings; none for every other column.
std::optional<std::vector<std::uint64_t>> column_numeric_sort_permutation(const Column& column, bool ascending);

// Every value counts as present (a NaN still sorts last).
std::vector<std::uint64_t> sort_permutation(std::span<const std::int64_t> values, bool ascending);
std::vector<std::uint64_t> sort_permutation_f64(std::span<const double> values, bool ascending);

// Stable ascending order of the keys; splits over up to 16 workers from 2^20 keys.
std::vector<std::uint64_t> radix_sort_permutation(std::span<const std::uint64_t> keys);

}  // namespace qv::columnar
