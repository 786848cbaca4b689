// Keys of hashed lookups: one rule for floats (-0.0 is 0.0, every NaN one key) and one
// open-addressing table over unsigned 64-bit keys, shared by the duplicate and membership
// kernels.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::frame {

// SplitMix64 finaliser: spreads clustered keys (small integers, float bits) over the slots.
constexpr std::uint64_t splitmix64_mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// The one NaN key; no present (non-NaN) float has these bits.
inline constexpr std::uint64_t kCanonicalNanKey = 0x7ff8000000000000ULL;

// Equal floats give equal keys: -0.0 keys as 0.0 and every NaN payload as one NaN.
inline std::uint64_t canonical_f64_key(double x) {
  if (x != x) return kCanonicalNanKey;
  return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
}

// Open addressing with linear probing; slot count the smallest power of two that is at
// least 8 and at least 4/3 of the expected key count, so probes stay short.
class KeyTable {
 public:
  explicit KeyTable(std::uint64_t expected_keys);

  // The slot of the key, entering it when absent; `inserted` tells which happened.
  std::uint64_t find_or_insert(std::uint64_t key, bool& inserted);
  // True when the key was not in the table before.
  bool insert(std::uint64_t key) {
    bool inserted = false;
    find_or_insert(key, inserted);
    return inserted;
  }
  // Slot indices run below this (the table's slots plus one for the empty marker's own key).
  std::uint64_t slot_count() const { return keys_.size() + 1; }

 private:
  // Free slots hold the marker, so a probe reads one array; the marker as a key lives
  // in the extra slot past the table.
  static constexpr std::uint64_t kEmpty = 0x9e3779b97f4a7c15ULL;
  std::vector<std::uint64_t> keys_;
  bool has_empty_key_ = false;
  std::uint64_t mask_ = 0;
  std::uint64_t entries_ = 0;
};

// Slot count for `keys` entries (the rule above).
std::uint64_t key_table_slots(std::uint64_t keys);

// One byte per key, 1 when the same key was met earlier in scan order (forward, or
// backward with `backward`).
std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::uint64_t> keys, bool backward);

// One byte per key, 1 when the key occurs more than once.
std::vector<std::uint8_t> mark_shared_keys(std::span<const std::uint64_t> keys);

}  // namespace qv::frame
