// Typed first-appearance codings of key columns, shared by the dense codings and the
// fast strategies of group_frame_by_keys. Ids number the groups by their first row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_keys.h"

namespace qv::frame {

// Fixed-constant hashes: the same tables in every process.
struct I64KeyHash {
  std::size_t operator()(std::int64_t v) const {
    const std::uint64_t p = static_cast<std::uint64_t>(v) * 0xf1357aea2e62a9c5ULL;
    return static_cast<std::size_t>((p << 26) | (p >> 38));
  }
};
struct TextKeyHash {
  std::size_t operator()(std::string_view s) const;
};

// Group-map keys of a 64-bit value of `tag` and of a borrowed text (it must outlive the key).
inline types::ScalarKey word_scalar_key(types::ScalarTag tag, std::int64_t v) {
  types::ScalarKey k;
  k.tag = tag;
  k.word = static_cast<std::uint64_t>(v);
  return k;
}
inline types::ScalarKey text_scalar_key(std::string_view s) {
  types::ScalarKey k;
  k.tag = types::ScalarTag::Utf8;
  k.text = s;
  return k;
}

// A group id per row and the key of each group, by id.
template <class K>
struct KeyCoding {
  std::vector<std::uint64_t> ids;
  std::vector<K> keys;
};

// Direct table over [minimum, minimum + span); every value must fall inside.
KeyCoding<std::int64_t> i64_direct_coding(std::span<const std::int64_t> values, std::int64_t minimum,
                                          std::uint64_t span);
KeyCoding<std::int64_t> i64_hash_coding(std::span<const std::int64_t> values);
// Every view must hold a text.
KeyCoding<std::string_view> text_coding(std::span<const std::optional<std::string_view>> texts);

// The texts of a Utf8 key column with every row valid and text, one per row; none otherwise.
std::optional<std::vector<std::optional<std::string_view>>> all_text_views(const Column& column, std::uint64_t rows);

// Several Int64 / text keys coded into one direct table; ids and per-group parts.
struct MultiKeyCoding {
  std::vector<std::uint64_t> ids;
  std::vector<std::uint64_t> group_codes;  // by id; ascending code = ascending key tuple
  std::vector<std::vector<EncodedKeyPart>> parts;
  std::uint64_t table_size = 0;
};
// Int64 keys without missing rows (all of them when `text_keys` is false), else Utf8
// text-only keys; none when a key fits neither, when no key is text although texts were
// asked for, or when the table would pass the span limit.
std::optional<MultiKeyCoding> multi_key_coding(const FrameGrouping& grouping, bool text_keys);
// Group ids in ascending code order.
std::vector<std::uint64_t> multi_key_sorted_order(const MultiKeyCoding& coding);

// The frame's row count.
std::uint64_t grouping_rows(const FrameGrouping& grouping);

}  // namespace qv::frame
