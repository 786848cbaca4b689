#include "frame/select/key_table.h"

#include <algorithm>

#include "types/error.h"

namespace qv::frame {

std::uint64_t dense_span_cap(std::uint64_t values) {
  constexpr std::uint64_t kCap = 16'777'216;
  return values > kCap / 16 ? kCap : 16 * values;
}

std::optional<Int64Span> int64_small_span(std::span<const std::int64_t> values, std::uint64_t cap) {
  constexpr std::uint64_t kBlock = 4096;
  const std::uint64_t n = values.size();
  if (n == 0) return Int64Span{};
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  for (std::uint64_t b = 0; b < n; b += kBlock) {
    const std::uint64_t e = std::min(n, b + kBlock);
    for (std::uint64_t i = b; i < e; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    // Unsigned difference: exact for any pair of int64 values.
    if (static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) >= cap) return std::nullopt;
  }
  return Int64Span{lo, static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1};
}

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

namespace {
namespace key_table_local {
// First size of a table: larger expected counts grow to their size only if they need it.
constexpr std::uint64_t kInitialKeysCap = 1 << 16;
// Rows ahead whose slots a scan prefetches.
constexpr std::uint64_t kPrefetchAhead = 16;
}  // namespace key_table_local
}  // namespace

KeyTable::KeyTable(std::uint64_t expected_keys, bool with_payload) : with_payload_(with_payload) {
  const std::uint64_t slots = key_table_slots(std::min(expected_keys, key_table_local::kInitialKeysCap));
  keys_.assign(slots, kEmpty);
  if (with_payload_) values_.assign(slots, 0);
  mask_ = slots - 1;
}

void KeyTable::grow() {
  QV_CHECK(keys_.size() <= (std::uint64_t{1} << 58), "key table size in range");
  std::vector<std::uint64_t> old_keys = std::move(keys_);
  std::vector<std::uint64_t> old_values = std::move(values_);
  keys_.assign(old_keys.size() * 2, kEmpty);
  if (with_payload_) values_.assign(keys_.size(), 0);
  mask_ = keys_.size() - 1;
  for (std::uint64_t s = 0; s < old_keys.size(); ++s) {
    if (old_keys[s] == kEmpty) continue;
    std::uint64_t at = splitmix64_mix(old_keys[s]) & mask_;
    while (keys_[at] != kEmpty) at = (at + 1) & mask_;
    keys_[at] = old_keys[s];
    if (with_payload_) values_[at] = old_values[s];
  }
}

const std::uint64_t* KeyTable::find(std::uint64_t key) const {
  if (key == kEmpty) return has_empty_key_ && with_payload_ ? &empty_key_value_ : nullptr;
  std::uint64_t at = splitmix64_mix(key) & mask_;
  while (keys_[at] != kEmpty) {
    if (keys_[at] == key) return with_payload_ ? &values_[at] : nullptr;
    at = (at + 1) & mask_;
  }
  return nullptr;
}

namespace {
namespace key_table_local {

// 64-bit values as table keys: int64 keys are read through their bit pattern.
template <class T>
std::uint64_t kt_key(T v) {
  return static_cast<std::uint64_t>(v);
}

template <class T>
std::vector<std::uint8_t> kt_mark_repeated(std::span<const T> keys, bool backward) {
  const std::uint64_t n = keys.size();
  std::vector<std::uint8_t> out(n, 0);
  KeyTable table(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = backward ? n - 1 - k : k;
    if (k + kPrefetchAhead < n) {
      const std::uint64_t ahead = k + kPrefetchAhead;
      table.prefetch(kt_key(keys[backward ? n - 1 - ahead : ahead]));
    }
    out[i] = table.insert(kt_key(keys[i])) ? 0 : 1;
  }
  return out;
}

template <class T>
std::vector<std::uint8_t> kt_mark_shared(std::span<const T> keys) {
  const std::uint64_t n = keys.size();
  KeyTable table(n, /*with_payload=*/true);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i + kPrefetchAhead < n) table.prefetch(kt_key(keys[i + kPrefetchAhead]));
    bool inserted = false;
    std::uint64_t* count = table.find_or_insert(kt_key(keys[i]), inserted);
    if (*count < 2) ++*count;
  }
  std::vector<std::uint8_t> out(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i + kPrefetchAhead < n) table.prefetch(kt_key(keys[i + kPrefetchAhead]));
    out[i] = *table.find(kt_key(keys[i])) > 1 ? 1 : 0;
  }
  return out;
}

}  // namespace key_table_local
}  // namespace

std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::uint64_t> keys, bool backward) {
  return key_table_local::kt_mark_repeated(keys, backward);
}

std::vector<std::uint8_t> mark_repeated_keys(std::span<const std::int64_t> keys, bool backward) {
  return key_table_local::kt_mark_repeated(keys, backward);
}

std::vector<std::uint8_t> mark_shared_keys(std::span<const std::uint64_t> keys) {
  return key_table_local::kt_mark_shared(keys);
}

std::vector<std::uint8_t> mark_shared_keys(std::span<const std::int64_t> keys) {
  return key_table_local::kt_mark_shared(keys);
}

}  // namespace qv::frame
