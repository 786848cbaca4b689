// Stable LSD radix sort of row positions by unsigned 64-bit key columns.
//
// The sort kernels turn their keys into unsigned values whose order is the wanted
// order, then sort chunks of positions with this kernel on worker threads. It
// allocates nothing: the two position buffers are the caller's.
#pragma once

#include <cstdint>
#include <span>

namespace qv::columnar {

// Sorts the positions stably by (keys[0][p], keys[1][p], …) ascending; keys[0] is the
// most significant column, of which only the bytes holding its low `first_key_bits`
// bits (0 … 64) are sorted on: its higher bits are zero. `in_positions` says whether `positions` (true) or `scratch` (false) holds the
// order on entry; the sorted order always ends in `positions`. Every key column that
// takes a pass must be indexable by every position, and the two buffers must be
// equally long; a broken call panics before anything moves.
void radix_sort_positions(std::span<std::uint64_t> positions, std::span<std::uint64_t> scratch,
                          std::span<const std::span<const std::uint64_t>> keys, unsigned first_key_bits,
                          bool in_positions);

}  // namespace qv::columnar
