#include "columnar/sort/radix_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "types/error.h"

namespace qv::columnar {

namespace {

// Reading key[position] in scattered order is what costs: each read misses the
// cache. So the passes do not read the keys. A position needs few bits (a key column
// cannot be longer than memory), and the spare high bits of each 64-bit slot carry
// the next few key bytes beside it: the slots are sorted as they are and the key is
// read again only once per group of bytes. Positions and scratch stay the only
// buffers.

constexpr std::size_t kPrefetchDistance = 32;

[[noreturn]] void panic_len_mismatch(std::size_t src, std::size_t dst) {
  QV_PANIC(fmt::format("source slice length ({}) does not match destination slice length ({})", src, dst));
}

struct Packing {
  unsigned pos_bits;       // low bits of a slot holding the position
  std::uint64_t pos_mask;  // (1 << pos_bits) - 1
  unsigned group_bytes;    // key bytes carried above the position
};

Packing packing_for(std::uint64_t max_pos) {
  // At least one position bit keeps every shift below 64.
  const unsigned bits = std::max(1u, static_cast<unsigned>(std::bit_width(max_pos)));
  QV_CHECK(bits <= 56, fmt::format("radix sort: position {} does not fit a key column in memory", max_pos));
  return {bits, (1ULL << bits) - 1, (64 - bits) / 8};
}

// The key bytes [first, first + count) of v, moved down to bit 0.
inline std::uint64_t key_group(std::uint64_t v, unsigned first_byte, unsigned count) {
  return (v >> (8 * first_byte)) & ((1ULL << (8 * count)) - 1);
}

// One sweep over the current order: counts every byte of the key column (a byte's
// counts do not depend on the order) and packs the first group of bytes into the slots.
template <unsigned kPasses>
void count_and_pack(std::span<std::uint64_t> slots, std::uint64_t in_mask, const std::uint64_t* key,
                    unsigned passes, const Packing& pk, std::uint64_t (&counts)[8][256]) {
  const unsigned n_passes = kPasses ? kPasses : passes;
  const unsigned group = std::min(pk.group_bytes, n_passes);
  const std::size_t m = slots.size();
  std::uint64_t* s = slots.data();
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchDistance < m) __builtin_prefetch(key + (s[i + kPrefetchDistance] & in_mask));
    const std::uint64_t p = s[i] & in_mask;
    const std::uint64_t v = key[p];
    for (unsigned b = 0; b < n_passes; ++b) ++counts[b][(v >> (8 * b)) & 255];
    s[i] = (key_group(v, 0, group) << pk.pos_bits) | p;
  }
}

// Replaces the carried key bytes by the group starting at `first_byte`.
void repack(std::span<std::uint64_t> slots, const std::uint64_t* key, unsigned first_byte, unsigned count,
            const Packing& pk) {
  const std::size_t m = slots.size();
  std::uint64_t* s = slots.data();
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchDistance < m) __builtin_prefetch(key + (s[i + kPrefetchDistance] & pk.pos_mask));
    const std::uint64_t p = s[i] & pk.pos_mask;
    s[i] = (key_group(key[p], first_byte, count) << pk.pos_bits) | p;
  }
}

// Stable scatter of the slots by the carried byte at `shift`; `offsets` holds the
// exclusive prefix sums of that byte's counts. Key columns changed under the sort
// could make the counts disagree with the bytes, so the target index is checked.
void scatter(std::span<const std::uint64_t> src, std::span<std::uint64_t> dst, unsigned shift,
             std::uint64_t (&offsets)[256]) {
  std::uint64_t* out = dst.data();
  const std::uint64_t len = dst.size();
  for (const std::uint64_t x : src) {
    const std::uint64_t at = offsets[(x >> shift) & 255]++;
    if (at >= len) [[unlikely]]
      QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", len, at));
    out[at] = x;
  }
}

}  // namespace

void radix_sort_positions(std::span<std::uint64_t> positions, std::span<std::uint64_t> scratch,
                          std::span<const std::span<const std::uint64_t>> keys, unsigned first_key_bits,
                          bool in_positions) {
  QV_CHECK(first_key_bits <= 64, fmt::format("first_key_bits {} is above 64", first_key_bits));
  auto passes_of = [&](std::size_t k) -> unsigned { return k == 0 ? (first_key_bits + 7) / 8 : 8; };

  std::span<std::uint64_t> cur = in_positions ? positions : scratch;
  std::span<std::uint64_t> other = in_positions ? scratch : positions;
  const std::size_t m = cur.size();

  bool has_work = false;
  for (std::size_t k = 0; k < keys.size(); ++k) has_work |= passes_of(k) > 0;
  has_work &= m > 0;

  // Checked before anything moves, so a broken call leaves the buffers as they were.
  Packing pk{};
  if (has_work) {
    if (positions.size() != scratch.size()) panic_len_mismatch(scratch.size(), positions.size());
    const std::uint64_t max_pos = *std::max_element(cur.begin(), cur.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (passes_of(k) > 0 && max_pos >= keys[k].size())
        QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", keys[k].size(), max_pos));
    }
    pk = packing_for(max_pos);
  }

  bool order_in_positions = in_positions;
  bool packed = false;  // whether `cur` holds (key bytes << pos_bits) | position
  std::uint64_t counts[8][256];
  for (std::size_t k = keys.size(); has_work && k-- > 0;) {
    const unsigned passes = passes_of(k);
    if (passes == 0) continue;
    const std::uint64_t* key = keys[k].data();
    const std::uint64_t in_mask = packed ? pk.pos_mask : ~0ULL;

    std::memset(counts, 0, sizeof(counts));
    if (passes == 8) {
      count_and_pack<8>(cur, in_mask, key, passes, pk, counts);
    } else {
      count_and_pack<0>(cur, in_mask, key, passes, pk, counts);
    }
    packed = true;

    // Byte passes from the least significant byte up, in groups carried in the slots.
    for (unsigned first = 0; first < passes; first += pk.group_bytes) {
      const unsigned count = std::min(pk.group_bytes, passes - first);
      bool any_moves = false;
      for (unsigned b = first; b < first + count; ++b)
        any_moves |= !std::any_of(std::begin(counts[b]), std::end(counts[b]), [m](std::uint64_t n) { return n == m; });
      if (!any_moves) continue;
      if (first > 0) repack(cur, key, first, count, pk);
      for (unsigned b = first; b < first + count; ++b) {
        std::uint64_t(&c)[256] = counts[b];
        // A byte that is the same for every position moves nothing.
        if (std::any_of(std::begin(c), std::end(c), [m](std::uint64_t n) { return n == m; })) continue;
        std::uint64_t next = 0;
        for (std::uint64_t& n : c) {
          const std::uint64_t here = n;
          n = next;
          next += here;
        }
        scatter(cur, other, pk.pos_bits + 8 * (b - first), c);
        std::swap(cur, other);
        order_in_positions = !order_in_positions;
      }
    }
  }

  if (order_in_positions) {
    if (packed)
      for (std::uint64_t& x : positions) x &= pk.pos_mask;
  } else {
    if (positions.size() != scratch.size()) panic_len_mismatch(scratch.size(), positions.size());
    const std::uint64_t mask = packed ? pk.pos_mask : ~0ULL;
    for (std::size_t i = 0; i < m; ++i) positions[i] = scratch[i] & mask;
  }
}

}  // namespace qv::columnar
