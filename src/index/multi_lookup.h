// Key lookups in a MultiIndex: positions of a full or partial tuple key or of one label
// at one level, slice bounds, truncate, get_loc_level and searchsorted. All of them
// scan the level arrays; no cache or sorted copy is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "index/multi_edit.h"
#include "index/multi_index.h"

namespace qv::index {

// A tuple key: one label per level from level 0; shorter keys match on their leading levels.
using TupleKey = std::span<const IndexLabel>;

// Rows whose prefix equals the key, or with `level`, rows whose label there equals the
// key's one label. Ascending; throws when nothing matches or the key is malformed.
std::vector<std::uint64_t> multiindex_get_loc(const MultiIndex& mi, TupleKey key,
                                              std::optional<std::uint64_t> level = std::nullopt);
// An empty key gives no rows; otherwise multiindex_get_loc.
std::vector<std::uint64_t> multiindex_get_locs(const MultiIndex& mi, TupleKey key);
// The rows of one whole row tuple; the key must have one label per level.
std::vector<std::uint64_t> multiindex_get_loc_exact(const MultiIndex& mi, TupleKey key);
// (start, end) of the rows between the keys on rows sorted by prefix; end >= start.
std::pair<std::uint64_t, std::uint64_t> multiindex_slice_locs(const MultiIndex& mi, std::optional<TupleKey> start,
                                                              std::optional<TupleKey> end);
// side "left" or "right".
std::uint64_t multiindex_get_slice_bound(const MultiIndex& mi, TupleKey key, std::string_view side);
MultiIndex multiindex_truncate(const MultiIndex& mi, std::optional<TupleKey> before, std::optional<TupleKey> after);
// The rows of a partial key and what remains once its levels are dropped (none for a
// full key).
std::pair<std::vector<std::uint64_t>, std::optional<LevelsAfterDrop>> multiindex_get_loc_level(const MultiIndex& mi,
                                                                                                TupleKey key);
// Insertion point of each row of `values` by the full-row comparison.
std::vector<std::uint64_t> multiindex_searchsorted(const MultiIndex& mi, const MultiIndex& values,
                                                   std::string_view side);

// "[Utf8(\"a\"), Int64(1)]".
std::string key_debug_text(TupleKey key);

}  // namespace qv::index
