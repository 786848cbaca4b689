// Fixed-constant hashing of values, labels and texts for in-memory tables.
//
// No random seed: equal keys hash alike on every thread and in every run. The word
// sequences are fixed so that group keys, counts and label lookups built in different
// places agree; the values are never stored or shown.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

class KeyHasher {
 public:
  static constexpr std::uint64_t kMultiplier = types::LabelHasher::kMultiplier;

  void add_word(std::uint64_t w) { core_.feed(w); }
  // The text's byte hash, then the 0xff terminator.
  void add_text(std::string_view bytes) { core_.feed_text(bytes); }
  // Tables index their buckets with the low bits of this value.
  std::uint64_t finish() const { return (core_.state << 26) | (core_.state >> 38); }

  std::uint64_t state() const { return core_.state; }
  // The index label hasher shares the word rules; label_hash feeds it directly.
  types::LabelHasher& core() { return core_; }

 private:
  types::LabelHasher core_;
};

// Byte-string compression: two 64-bit lanes, one 128-bit multiply per 16-byte block.
inline std::uint64_t hash_text_bytes(std::string_view bytes) { return types::label_byte_hash(bytes); }

void scalar_key_hash(const types::ScalarKey& key, KeyHasher& h);
// Value equality of canonical keys: NaN equals NaN, 0.0 equals -0.0, Int64 1 is not 1.0.
inline bool scalar_key_eq(const types::ScalarKey& a, const types::ScalarKey& b) { return a == b; }

// A key of several values: the count first, then each value in order.
void scalar_keys_hash(std::span<const types::ScalarKey> keys, KeyHasher& h);
bool scalar_keys_eq(std::span<const types::ScalarKey> a, std::span<const types::ScalarKey> b);

// Consistent with types::label_eq: an integral float hashes as the Int64 it equals.
void label_hash(const types::IndexLabel& label, KeyHasher& h);

void object_value_hash(const types::ObjectValue& value, KeyHasher& h);
using types::object_value_eq;

// Finished hashes, for table adaptors.
std::uint64_t scalar_key_hash_value(const types::ScalarKey& key);
std::uint64_t label_hash_value(const types::IndexLabel& label);

}  // namespace qv::frame
