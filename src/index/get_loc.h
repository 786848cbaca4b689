// Where one label sits in an index: one position (the first, for a repeated label in
// an unsorted index) or none. Ranges answer by arithmetic, sorted indexes by one
// bisection, indexes with typed Int64 values or unique keyed labels through the shared
// position maps, everything else by a scan under label_eq.
#pragma once

#include <cstdint>
#include <optional>

#include "index/index.h"

namespace qv::index {

// Position of v in the run start, start + step, ... (len values); exact for every
// 64-bit start, step and value, also in runs longer than 2^63.
inline std::optional<std::uint64_t> range_position(std::int64_t start, std::int64_t step, std::uint64_t len,
                                                   std::int64_t v) {
  if (len == 0) return std::nullopt;
  if (step == 0) return len == 1 && v == start ? std::optional<std::uint64_t>(0) : std::nullopt;
  std::int64_t d = 0;
  __int128 p = 0;
  if (!__builtin_sub_overflow(v, start, &d) && step != -1) {
    if (step != 1 && d % step != 0) return std::nullopt;
    p = step == 1 ? d : d / step;
  } else {
    // The difference (or its quotient by -1) leaves the 64-bit range: exact in 128 bits.
    const __int128 wide = static_cast<__int128>(v) - static_cast<__int128>(start);
    if (wide % step != 0) return std::nullopt;
    p = wide / step;
  }
  if (p < 0 || p >= static_cast<__int128>(len)) return std::nullopt;
  return static_cast<std::uint64_t>(p);
}

// Found exactly when some label equals the probe by label_eq.
std::optional<std::uint64_t> index_get_loc(const Index& index, const IndexLabel& probe);
inline std::optional<std::uint64_t> index_get_loc_shim(const Index& index, const IndexLabel& probe) {
  return index_get_loc(index, probe);
}
inline bool index_contains(const Index& index, const IndexLabel& probe) {
  return index_get_loc(index, probe).has_value();
}

}  // namespace qv::index
