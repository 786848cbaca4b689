// Repeated rows of a MultiIndex (duplicate masks, unique rows, counts, factorize) and
// whole-record operations: dropping rows by tuple, identical and equal_levels. Rows are
// equal when their labels are pairwise label_eq; missing labels are ordinary values.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "index/multi_index.h"
#include "index/uniqueness.h"

namespace qv::index {

// One byte per row, 1 for a duplicate; empty without levels or rows.
DuplicateMask multiindex_duplicated(const MultiIndex& mi, DuplicateKeep keep);
MultiIndex multiindex_drop_duplicates(const MultiIndex& mi, DuplicateKeep keep);
inline MultiIndex multiindex_unique(const MultiIndex& mi) { return multiindex_drop_duplicates(mi, DuplicateKeep::First); }
std::uint64_t multiindex_nunique(const MultiIndex& mi);
// Codes (0-based, by first appearance; never -1) and the distinct rows.
std::pair<std::vector<std::int64_t>, MultiIndex> multiindex_factorize(const MultiIndex& mi);

// The record without every row equal to one of the tuples. Throws InvalidArgument for a
// malformed tuple or one that matches no row.
MultiIndex multiindex_drop(const MultiIndex& mi, std::span<const RowTuple> tuples);
// Same levels label by label (label_eq) and equal names.
bool multiindex_identical(const MultiIndex& self, const MultiIndex& other);
// Same sorted distinct values per level (index_equals); names, order and repeats aside.
bool multiindex_equal_levels(const MultiIndex& self, const MultiIndex& other);

}  // namespace qv::index
