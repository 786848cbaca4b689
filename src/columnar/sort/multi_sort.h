// One sort permutation for several key columns at once.
//
// Each sort column becomes a vector of unsigned keys in its own direction (the
// encodings of sort_perm.h); the rows are then radix-sorted by all vectors together,
// the first most significant, ties in ascending position order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::columnar {

class Column;

// Rows from this many up split over workers by the first key's top bits, at most this
// many workers.
inline constexpr std::uint64_t kMultiSortParallelMinRows = 524288;
inline constexpr std::uint64_t kMultiSortMaxWorkers = 64;

// The keys of an Int64 or Float64 column without missing rows; none for any other
// column, a missing row or a NaN.
std::optional<std::vector<std::uint64_t>> column_sort_keys(const Column& column, bool ascending);

// The stable lexicographic order of the rows by the key vectors, which must all hold
// as many keys as the first (a broken call panics).
std::vector<std::uint64_t> multi_key_sort_permutation(std::span<const std::vector<std::uint64_t>> keys);

}  // namespace qv::columnar
