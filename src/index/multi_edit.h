// MultiIndex edits: the levels (drop, reorder, swap, replace values or codes) and the
// rows (insert, append, delete, putmask, fillna, dropna). Every result is a new record.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "index/multi_index.h"

namespace qv::index {

// What is left after dropping levels: a flat Index when one level remains, else a
// MultiIndex.
struct LevelsAfterDrop {
  std::variant<Index, MultiIndex> value;

  bool is_flat() const { return value.index() == 0; }
  const Index& flat() const { return std::get<Index>(value); }
  const MultiIndex& multi() const { return std::get<MultiIndex>(value); }
};

// ---- level edits ----

// OutOfBounds (k, nlevels) past the last level or with fewer than two levels.
LevelsAfterDrop multiindex_droplevel(const MultiIndex& mi, std::uint64_t k);
// Level j of the result is level order[j]; the order must name every level once.
MultiIndex multiindex_reorder_levels(const MultiIndex& mi, std::span<const std::uint64_t> order);
MultiIndex multiindex_swaplevel(const MultiIndex& mi, std::uint64_t i, std::uint64_t j);
// The k-th smallest distinct value of level i becomes values[i][k].
MultiIndex multiindex_set_levels(const MultiIndex& mi, std::vector<LabelVec> values);
// Row r of level i becomes level i's distinct value codes[i][r]; -1 is missing.
MultiIndex multiindex_set_codes(const MultiIndex& mi, std::span<const std::vector<std::int64_t>> codes);
// A level is always its full-height labels, so nothing is unused: a copy.
inline MultiIndex multiindex_remove_unused_levels(const MultiIndex& mi) { return mi; }
// The first missing label of level i, or a Datetime64 NaT when it has none.
IndexLabel level_missing_label(const Levels& levels, std::uint64_t i);

// ---- row edits ----

MultiIndex multiindex_insert(const MultiIndex& mi, std::uint64_t loc, RowTuple item);
MultiIndex multiindex_append(const MultiIndex& mi, const MultiIndex& other);
MultiIndex multiindex_delete(const MultiIndex& mi, std::uint64_t loc);
// Rows where the mask is nonzero become `value`.
MultiIndex multiindex_putmask(const MultiIndex& mi, std::span<const std::uint8_t> mask, RowTuple value);
MultiIndex multiindex_fillna(const MultiIndex& mi, const IndexLabel& value);
// Keeps the rows without a missing label.
MultiIndex multiindex_dropna_any(const MultiIndex& mi);
// Keeps the rows with at least one present label.
MultiIndex multiindex_dropna_all(const MultiIndex& mi);

}  // namespace qv::index
