// Group sizes straight from Int64 key columns without missing rows: each row's key
// tuple packed into one code of a direct table, counted per worker range and summed.
// No per-row group ids are kept, so sizes and group counts cost one pass over the keys.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/model/series.h"

namespace qv::frame {

// The groups of a dense coding, in output order (ascending key tuple under sort, else
// first appearance), with their row counts.
struct DenseKeyCounts {
  std::vector<std::uint64_t> codes;    // one per group
  std::vector<std::int64_t> sizes;     // rows per group
  std::vector<std::int64_t> minimums;  // per key
  std::vector<std::uint64_t> spans;    // per key
  std::vector<std::uint64_t> strides;  // per key; the last key's is 1

  // Key k of the group coded `code`.
  std::int64_t key_part(std::uint64_t code, std::size_t k) const {
    return static_cast<std::int64_t>((code / strides[k]) % spans[k] + static_cast<std::uint64_t>(minimums[k]));
  }
};

// The counts when every key is Int64 without missing rows, the frame has rows and the
// keys' spans multiply within the dense table limit; none otherwise.
std::optional<DenseKeyCounts> dense_key_counts(const FrameGrouping& grouping);

// Number of groups, from the same coding.
std::optional<std::uint64_t> dense_key_group_count(const FrameGrouping& grouping);

// The "size" Series of groupby_size's fast path (as_index only): an unnamed key index,
// and for several keys the "a|b" labels with the keys' row MultiIndex.
std::optional<Series> dense_key_sizes(const FrameGrouping& grouping);

}  // namespace qv::frame
