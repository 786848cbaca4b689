#include "types/scalar_keys.h"

namespace qv::types {

void scalar_keys_canonical(std::span<const Scalar> values, std::uint64_t first_position,
                           ScalarKeyPositions& map) {
  for (std::size_t i = 0; i < values.size(); ++i) map.insert_or_assign(scalar_key(values[i]), first_position + i);
}

}  // namespace qv::types
