// Positions between labels: the insertion point of a label in an ascending index, and
// the slice bounds of a label (behind get_slice_bound, slice_locs and label slicing).
// Ranges answer by one division, typed Int64 values by bisection; nothing checks that
// the index is sorted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "index/index.h"

namespace qv::index {

// 0 ..= len: the first position whose label is not below the needle ("left") or is above
// it ("right"). Missing labels count as greater than every needle. Throws
// IndexEngineError InvalidArgument for another side text or a missing needle.
std::uint64_t index_searchsorted_position(const Index& index, const IndexLabel& needle, std::string_view side);

// The searchsorted position on an increasing index; otherwise the edge of the one run
// of equal labels, or the count of greater labels in a decreasing index. Throws
// IndexEngineError: InvalidArgument (side), KeyError (non-contiguous label),
// LabelNotFound.
std::uint64_t index_slice_bound(const Index& index, const IndexLabel& label, std::string_view side);

// (start bound "left" or 0, end bound "right" or len); the start's error comes first.
std::pair<std::uint64_t, std::uint64_t> index_slice_locs(const Index& index, const std::optional<IndexLabel>& start,
                                                         const std::optional<IndexLabel>& end);

}  // namespace qv::index
