// Canonical hash keys of loose values: the last position of each distinct key, and the
// value key that duplicate detection compares.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <span>

#include "types/scalar.h"

namespace qv::types {

// Keys borrow texts and object payloads from the values; the map must not outlive them.
using ScalarKeyPositions = absl::flat_hash_map<ScalarKey, std::uint64_t, ScalarKeyHash>;

// Maps each value's canonical key to its position (first_position + offset); a key seen
// again takes the later position.
void scalar_keys_canonical(std::span<const Scalar> values, std::uint64_t first_position,
                           ScalarKeyPositions& map);

}  // namespace qv::types
