// Set operations on the rows of two MultiIndexes, each row one tuple. Results keep the
// order of first appearance (self before other), hold distinct rows and carry the level
// names both inputs share. Nothing is sorted.
#pragma once

#include <string_view>

#include "index/multi_index.h"

namespace qv::index {

// Each throws LengthMismatch "MultiIndex level count mismatch" for different level counts.
MultiIndex multiindex_union(const MultiIndex& self, const MultiIndex& other);
MultiIndex multiindex_intersection(const MultiIndex& self, const MultiIndex& other);
MultiIndex multiindex_difference(const MultiIndex& self, const MultiIndex& other);
MultiIndex multiindex_symmetric_difference(const MultiIndex& self, const MultiIndex& other);

// how: "left", "right", "inner" or "outer"; the joined labels only.
MultiIndex multiindex_join(const MultiIndex& self, const MultiIndex& other, std::string_view how);

}  // namespace qv::index
