// Row order of a MultiIndex: ascending and lexicographic over the levels by label_cmp,
// stable for equal rows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "index/multi_index.h"

namespace qv::index {

// Entry k is the position of the row that comes k-th; empty without levels.
std::vector<std::uint64_t> multiindex_sort_order(const MultiIndex& mi);
MultiIndex multiindex_sort_values(const MultiIndex& mi);
// The sorted record and the permutation used.
std::pair<MultiIndex, std::vector<std::uint64_t>> multiindex_sortlevel(const MultiIndex& mi);
// No row greater (less) than the next; true without levels or below two rows.
bool multiindex_is_monotonic_increasing(const MultiIndex& mi);
bool multiindex_is_monotonic_decreasing(const MultiIndex& mi);

}  // namespace qv::index
