#include "frame/select/key_table.h"

#include "types/error.h"

namespace qv::frame {

std::uint64_t key_table_slots(std::uint64_t keys) {
  // ceil(4/3 of the keys), without overflow for any count a vector can hold.
  const std::uint64_t want = keys + keys / 3 + (keys % 3 != 0 ? 1 : 0);
  std::uint64_t slots = 8;
  while (slots < want) {
    QV_CHECK(slots <= (std::uint64_t{1} << 62), "key table size in range");
    slots <<= 1;
  }
  return slots;
}

KeyTable::KeyTable(std::uint64_t expected_keys) {
  const std::uint64_t slots = key_table_slots(expected_keys);
  keys_.assign(slots, kEmpty);
  mask_ = slots - 1;
}

std::uint64_t KeyTable::find_or_insert(std::uint64_t key, bool& inserted) {
  if (key == kEmpty) {
    inserted = !has_empty_key_;
    has_empty_key_ = true;
    return keys_.size();
  }
  // Keep a free slot so a probe always ends, even past the expected count. Growing moves
  // keys, so callers holding slot indices size the table for every key up front.
  if ((entries_ + 1) * 4 > keys_.size() * 3) {
    std::vector<std::uint64_t> old_keys = std::move(keys_);
    keys_.assign(old_keys.size() * 2, kEmpty);
    mask_ = keys_.size() - 1;
    entries_ = 0;
    for (std::uint64_t k : old_keys) {
      if (k != kEmpty) {
        bool ignored = false;
        find_or_insert(k, ignored);
      }
    }
  }
  std::uint64_t slot = splitmix64_mix(key) & mask_;
  while (keys_[slot] != kEmpty) {
    if (keys_[slot] == key) {
      inserted = false;
      return slot;
    }
    slot = (slot + 1) & mask_;
  }
  keys_[slot] = key;
  ++entries_;
  inserted = true;
  return slot;
}

std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::uint64_t> keys, bool backward) {
  const std::uint64_t n = keys.size();
  std::vector<std::uint8_t> out(n, 0);
  KeyTable table(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = backward ? n - 1 - k : k;
    out[i] = table.insert(keys[i]) ? 0 : 1;
  }
  return out;
}

std::vector<std::uint8_t> mark_shared_keys(std::span<const std::uint64_t> keys) {
  const std::uint64_t n = keys.size();
  KeyTable table(n);
  std::vector<std::uint64_t> slot_of(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    bool inserted = false;
    slot_of[i] = table.find_or_insert(keys[i], inserted);
  }
  // Sized for n keys, the table never grows here, so the slots stay valid.
  std::vector<std::uint32_t> counts(table.slot_count(), 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (counts[slot_of[i]] < 2) ++counts[slot_of[i]];
  }
  std::vector<std::uint8_t> out(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = counts[slot_of[i]] > 1 ? 1 : 0;
  return out;
}

}  // namespace qv::frame
