// Keys of hashed lookups: one rule for floats (-0.0 is 0.0, every NaN one key) and one
// open-addressing table over unsigned 64-bit keys, shared by the duplicate and membership
// kernels.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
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

// Open addressing with linear probing over a key array; a payload array beside it only
// when asked for, so a plain set probes half the memory. The slot count is a power of two of at least 8 and
// at least 4/3 of the keys held: the table starts at the expected count (capped, so a
// long column of few distinct keys stays in cache) and doubles as keys arrive.
class KeyTable {
 public:
  explicit KeyTable(std::uint64_t expected_keys, bool with_payload = false);

  // The key's payload (0 when just entered; null without payloads); valid until the next
  // insertion.
  std::uint64_t* find_or_insert(std::uint64_t key, bool& inserted);
  // The key's payload, or null when absent.
  const std::uint64_t* find(std::uint64_t key) const;
  // True when the key was not in the table before.
  bool insert(std::uint64_t key) {
    bool inserted = false;
    find_or_insert(key, inserted);
    return inserted;
  }
  // Whether the key is in the table; inline, for long membership scans.
  bool contains(std::uint64_t key) const {
    if (key == kEmpty) return has_empty_key_;
    std::uint64_t at = splitmix64_mix(key) & mask_;
    while (keys_[at] != kEmpty) {
      if (keys_[at] == key) return true;
      at = (at + 1) & mask_;
    }
    return false;
  }
  std::uint64_t capacity() const { return keys_.size(); }
  // Hint that `key` is looked up soon: long scans overlap their cache misses.
  void prefetch(std::uint64_t key) const { __builtin_prefetch(&keys_[splitmix64_mix(key) & mask_]); }
  std::uint64_t size() const { return entries_ + (has_empty_key_ ? 1 : 0); }

 private:
  // Free slots hold the marker; the marker as a key keeps its payload apart.
  static constexpr std::uint64_t kEmpty = 0x9e3779b97f4a7c15ULL;
  void grow();
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint64_t> values_;  // empty without payloads
  bool with_payload_ = false;
  bool has_empty_key_ = false;
  std::uint64_t empty_key_value_ = 0;
  std::uint64_t mask_ = 0;
  std::uint64_t entries_ = 0;
};

// Slot count for `keys` entries (the rule above).
std::uint64_t key_table_slots(std::uint64_t keys);

// One byte per key, 1 when the same key was met earlier in scan order (forward, or
// backward with `backward`).
std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::uint64_t> keys, bool backward);
std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::int64_t> keys, bool backward);

// One byte per key, 1 when the key occurs more than once.
std::vector<std::uint8_t> mark_shared_keys(std::span<const std::uint64_t> keys);
std::vector<std::uint8_t> mark_shared_keys(std::span<const std::int64_t> keys);

// Smallest value and span (max - min + 1) of int64 values, for direct-address tables.
struct Int64Span {
  std::int64_t min = 0;
  std::uint64_t span = 1;
};
// The span cap of such tables: 16 slots per value, at most 2^24.
std::uint64_t dense_span_cap(std::uint64_t values);
// None once the span reaches `cap` (scanned in blocks, so a wide column stops early).
// No values give {0, 1}.
std::optional<Int64Span> int64_small_span(std::span<const std::int64_t> values, std::uint64_t cap);

// Inline: the probe loop is the whole cost of a scan.
inline std::uint64_t* KeyTable::find_or_insert(std::uint64_t key, bool& inserted) {
  if (key == kEmpty) {
    inserted = !has_empty_key_;
    has_empty_key_ = true;
    return with_payload_ ? &empty_key_value_ : nullptr;
  }
  std::uint64_t at = splitmix64_mix(key) & mask_;
  while (keys_[at] != kEmpty) {
    if (keys_[at] == key) {
      inserted = false;
      return with_payload_ ? &values_[at] : nullptr;
    }
    at = (at + 1) & mask_;
  }
  // Keep the load at most 3/4 so probes stay short and always end.
  if ((entries_ + 1) * 4 > keys_.size() * 3) {
    grow();
    at = splitmix64_mix(key) & mask_;
    while (keys_[at] != kEmpty) at = (at + 1) & mask_;
  }
  keys_[at] = key;
  ++entries_;
  inserted = true;
  return with_payload_ ? &values_[at] : nullptr;
}

}  // namespace qv::frame
