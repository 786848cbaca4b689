// Small helpers shared by the storage files; nothing outside this folder includes it.
#pragma once

#include <span>

namespace qv::columnar::storage_detail {

// No early exit, so the loop vectorises.
inline bool any_nan(std::span<const double> values) {
  bool found = false;
  for (const double x : values) found |= x != x;
  return found;
}

}  // namespace qv::columnar::storage_detail
