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

// The canonical key plus a period's frequency: a monthly and a daily period of one
// ordinal are different values, so deduplication must not fold them. Missing values keep
// their kind (Null, NaN and NaT are three keys); floats are canonical (-0.0 is 0.0).
struct ValueKey {
  ScalarKey key;
  std::uint16_t freq = 0;  // periods only: kind, and the anchor where the kind uses one

  friend bool operator==(const ValueKey& a, const ValueKey& b) { return a.freq == b.freq && a.key == b.key; }
};

ValueKey value_key(const Scalar& value);
// Equal keys hash alike.
std::uint64_t value_key_hash(const ValueKey& key);

struct ValueKeyHash {
  std::size_t operator()(const ValueKey& k) const { return static_cast<std::size_t>(value_key_hash(k)); }
};

}  // namespace qv::types
