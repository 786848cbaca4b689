// Label position caches: where labels sit in an index, found by hashing.
//
// For the four label kinds that carry a plain key (Int64, Utf8, Datetime64,
// Timedelta64) one process-wide cache per kind maps an index id to a shared map from
// key to position. A map is built the first time an index is searched that way and is
// then shared by every later search of any copy of that index, from any thread. Ids
// never name two label sequences, so a cached map can never go stale.
//
// Each cache has its own lock, held only to probe, insert or clear; maps are built and
// searched outside it. A cache holding its bound of entries is emptied whole before
// the next insertion; maps still in use live on with their users.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"

namespace qv::index {

// Position vectors hold one entry per target; -1 marks an absent position.
inline constexpr std::int64_t kAbsentPosition = -1;
using PositionVec = std::vector<std::int64_t>;

// Fixed, unseeded hash of a 64-bit key: identical in every run, strong in both the
// low and the high bits the table uses.
struct Int64KeyHash {
  std::size_t operator()(std::int64_t key) const {
    const unsigned __int128 p =
        static_cast<unsigned __int128>(static_cast<std::uint64_t>(key) ^ 0x243f6a8885a308d3ULL) *
        0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64));
  }
};

// Text keys hash their bytes with the label byte hash; lookups take a string_view.
struct Utf8KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view bytes) const;
};
struct Utf8KeyEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Key to position; filled once, read-only once shared.
using Int64PositionMap = absl::flat_hash_map<std::int64_t, std::uint64_t, Int64KeyHash>;
using Utf8PositionMap = absl::flat_hash_map<std::string, std::uint64_t, Utf8KeyHash, Utf8KeyEq>;

enum class PositionCacheKind : std::uint8_t { Int64 = 0, Utf8 = 1, Datetime64 = 2, Timedelta64 = 3 };

// The shared Int64 map of the index id, built from its typed values on a miss: each
// value to its first position.
std::shared_ptr<const Int64PositionMap> int64_position_map(std::uint64_t index_id,
                                                           std::span<const std::int64_t> values);

// The shared map of an index without repeated labels whose labels are all of the
// map's kind; null when the index does not qualify (the cache then remembers that).
std::shared_ptr<const Utf8PositionMap> utf8_position_map(const Index& index);
std::shared_ptr<const Int64PositionMap> datetime_position_map(const Index& index);
std::shared_ptr<const Int64PositionMap> timedelta_position_map(const Index& index);

// Typed lookups: nullopt when the index does not qualify (the caller tries another
// way), else one entry per target.
//
// Int64 and integral Float64 targets, into an index of Int64 labels without repeats
// that is neither a range nor sorted (those are answered by arithmetic or bisection).
std::optional<PositionVec> index_get_indexer_int64(const Index& index, std::span<const IndexLabel> targets);
// Raw values into an Int64 range, or an Int64 index without repeats whose typed values
// exist (built here only for run and strided sources).
std::optional<PositionVec> index_lookup_int64_values(const Index& index, std::span<const std::int64_t> values);
// Targets of the lookup's own kind only; no conversion between kinds.
std::optional<PositionVec> utf8_position_lookup(const Index& index, std::span<const IndexLabel> targets);
std::optional<PositionVec> datetime_position_lookup(const Index& index, std::span<const IndexLabel> targets);
std::optional<PositionVec> timedelta_position_lookup(const Index& index, std::span<const IndexLabel> targets);

// Label hash under a per-map random seed, for maps that are built per call.
struct SeededLabelHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const IndexLabel& label) const;
};
using LabelPositions = absl::flat_hash_map<IndexLabel, std::uint64_t, SeededLabelHash, types::IndexLabelEq>;
// Uncached: every label (a copy) to its first position.
LabelPositions index_label_positions(const Index& index);

// Entries currently held by one cache (diagnostics and tests).
std::size_t position_cache_entry_count(PositionCacheKind kind);

}  // namespace qv::index
