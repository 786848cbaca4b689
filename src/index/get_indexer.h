// Whole target indexes looked up at once: for every target label its position in this
// index (-1 when absent), the first one when a label repeats here. The path is picked
// once from how both indexes are stored: ranges by arithmetic, sorted indexes by a
// merge or bisection, unsorted ones through the shared position maps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"
#include "index/position_cache.h"

namespace qv::index {

// One entry per target label, in target order.
PositionVec index_get_indexer(const Index& self, const Index& target);

// Every position of every target in an index that may repeat labels.
struct NonUniqueIndexer {
  // Per target in order: all its positions ascending, or a single -1.
  std::vector<std::int64_t> indexer;
  // Target positions (ascending) of the targets not found.
  std::vector<std::int64_t> missing;
};
// Throws MemoryError when the indexer cannot be held.
NonUniqueIndexer index_indexer_non_unique(const Index& self, const Index& target);

// The non-unique indexer (without the missing list) when this index repeats labels,
// else index_get_indexer.
PositionVec index_indexer_for(const Index& self, const Index& target);

// A copy of the target keeping its id, name and metadata, with its indexer into self.
struct ReindexResult {
  Index index;
  PositionVec indexer;
};
ReindexResult index_reindex_to(const Index& self, const Index& target);

// Bisection in an increasing Int64 index; nullopt for any other index.
std::optional<PositionVec> index_get_indexer_sorted_int64(const Index& index, std::span<const IndexLabel> targets);

// First position of each target value among values that may repeat or be unordered.
PositionVec index_first_positions_int64(std::span<const std::int64_t> values, std::span<const std::int64_t> targets);

}  // namespace qv::index
