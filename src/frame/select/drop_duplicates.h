// Removing repeated rows: cheap exact answers (a key column of distinct values, one typed
// key column) before the general row flags.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::frame {

struct UniquePositions {
  std::vector<std::uint64_t> positions;  // ascending
  bool any_repeat = false;
};

// The position of each value's first meeting (last with keep_last), in ascending order,
// and whether any value was met again.
UniquePositions unique_positions_i64(std::span<const std::int64_t> values, bool keep_last);

}  // namespace qv::frame
