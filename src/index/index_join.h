// The joined labels of two indexes by join kind, and sorted copies of an index.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index.h"

namespace qv::index {

// "left" and "right" copy one side (same id), "inner" intersects, "outer" unites; any
// other text throws IndexEngineError InvalidArgument.
Index index_join_how(const Index& self, const Index& other, std::string_view how);

// The labels in ascending order with the source's metadata. Ascending ranges are
// copied, descending ranges mirrored; nothing is materialised for them.
Index index_sorted(const Index& index);

// The sorted index and the positions it was taken at.
struct SortedWithIndexer {
  Index sorted;
  std::vector<std::uint64_t> positions;
};
SortedWithIndexer index_sort_with_indexer(const Index& index);

}  // namespace qv::index
