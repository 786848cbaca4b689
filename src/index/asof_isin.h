// Scans of an index against other labels: the last label at or before a key (asof),
// the last position at or before each label of a second index (asof_locs), and the
// membership mask (isin). asof and asof_locs take the index as ascending and stop at
// the first greater label; nothing sorts or verifies the order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"

namespace qv::index {

// A copy of the last label at or before the key, skipping missing labels; none when
// the first label is already greater.
std::optional<IndexLabel> index_asof_label(const Index& index, const IndexLabel& key);

// Per where label, the last usable position at or before it, -1 where there is none.
// With a mask, position i is usable when i >= mask.size() or mask[i] is set.
std::vector<std::int64_t> index_asof_positions(const Index& index, const Index& where,
                                               std::optional<std::span<const std::uint8_t>> mask);

// One byte per label: 1 when it equals one of the values (label_eq: NaN matches NaN,
// Int64 2 matches Float64 2.0).
std::vector<std::uint8_t> index_isin_mask(const Index& index, std::span<const IndexLabel> values);

}  // namespace qv::index
