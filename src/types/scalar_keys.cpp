#include "types/scalar_keys.h"

namespace qv::types {

void scalar_keys_canonical(std::span<const Scalar> values, std::uint64_t first_position,
                           ScalarKeyPositions& map) {
  for (std::size_t i = 0; i < values.size(); ++i) map.insert_or_assign(scalar_key(values[i]), first_position + i);
}

ValueKey value_key(const Scalar& value) {
  ValueKey out{scalar_key(value), 0};
  // A NaT period keys as the missing NaT whatever its frequency.
  if (out.key.tag == ScalarTag::Period) {
    const PeriodFreq f = value.as_period().freq;
    // One more than the kind, so no period key shares the zero of other kinds.
    out.freq = static_cast<std::uint16_t>((static_cast<unsigned>(f.kind) + 1) << 8 | (f.uses_anchor() ? f.anchor : 0));
  }
  return out;
}

std::uint64_t value_key_hash(const ValueKey& key) {
  const std::uint64_t h = hash_label(key.key);
  if (key.freq == 0) return h;
  std::uint64_t x = h ^ (static_cast<std::uint64_t>(key.freq) * 0x9e3779b97f4a7c15ULL);
  x ^= x >> 31;
  return x * 0xbf58476d1ce4e5b9ULL;
}

}  // namespace qv::types
