#include "columnar/radix_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "types/error.h"

namespace qv::columnar {

namespace {

// Key reads follow the positions, which are scattered after the first pass.
constexpr std::size_t kPrefetchDistance = 16;

struct Buffers {
  std::span<std::uint64_t> positions;
  std::span<std::uint64_t> scratch;
  bool in_positions;

  std::span<std::uint64_t> current() const { return in_positions ? positions : scratch; }
  std::span<std::uint64_t> other() const { return in_positions ? scratch : positions; }
  void require_same_len() const {
    if (positions.size() != scratch.size())
      QV_PANIC(fmt::format("source slice length ({}) does not match destination slice length ({})",
                           scratch.size(), positions.size()));
  }
};

// Scatters the current order into the other buffer by one key byte; `offsets` are the
// exclusive prefix sums of that byte's counts.
void scatter_by_byte(std::span<const std::uint64_t> src, std::span<std::uint64_t> dst,
                     const std::uint64_t* key, unsigned shift, std::uint64_t (&offsets)[256]) {
  const std::size_t m = src.size();
  std::uint64_t* out = dst.data();
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchDistance < m) __builtin_prefetch(key + src[i + kPrefetchDistance]);
    const std::uint64_t p = src[i];
    out[offsets[(key[p] >> shift) & 255]++] = p;
  }
}

}  // namespace

void radix_sort_positions(std::span<std::uint64_t> positions, std::span<std::uint64_t> scratch,
                          std::span<const std::span<const std::uint64_t>> keys, unsigned first_key_bits,
                          bool in_positions) {
  QV_CHECK(first_key_bits <= 64, fmt::format("first_key_bits {} is above 64", first_key_bits));
  Buffers buf{positions, scratch, in_positions};

  // Every pass reads key[position] unchecked, so the largest position is checked once
  // against every key column that takes a pass.
  bool max_known = false;
  std::uint64_t max_pos = 0;

  // Histograms of every byte of one key column, counted in one sweep: a byte's counts
  // do not depend on the order the positions are in.
  std::uint64_t counts[8][256];

  for (std::size_t k = keys.size(); k-- > 0;) {
    const unsigned passes = k == 0 ? (first_key_bits + 7) / 8 : 8;
    const std::span<const std::uint64_t> src0 = buf.current();
    const std::size_t m = src0.size();
    if (passes == 0 || m == 0) continue;
    if (!max_known) {
      max_pos = *std::max_element(src0.begin(), src0.end());
      max_known = true;
    }
    const std::span<const std::uint64_t> key_col = keys[k];
    if (max_pos >= key_col.size())
      QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", key_col.size(), max_pos));
    const std::uint64_t* key = key_col.data();

    std::memset(counts, 0, sizeof(std::uint64_t) * 256 * passes);
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t v = key[src0[i]];
      for (unsigned b = 0; b < passes; ++b) ++counts[b][(v >> (8 * b)) & 255];
    }

    for (unsigned b = 0; b < passes; ++b) {
      std::uint64_t(&c)[256] = counts[b];
      // A byte that is the same for every position moves nothing.
      if (std::any_of(std::begin(c), std::end(c), [m](std::uint64_t n) { return n == m; })) continue;
      buf.require_same_len();
      std::uint64_t next = 0;
      for (std::uint64_t& n : c) {
        const std::uint64_t here = n;
        n = next;
        next += here;
      }
      scatter_by_byte(buf.current(), buf.other(), key, 8 * b, c);
      buf.in_positions = !buf.in_positions;
    }
  }

  if (!buf.in_positions) {
    buf.require_same_len();
    std::copy(scratch.begin(), scratch.end(), positions.begin());
  }
}

}  // namespace qv::columnar
