// The process-wide cache of sorted unique unions: the fingerprints and lengths of two
// strictly increasing indexes without repeated labels determine their sorted union, so
// the union's fingerprint (a full pass over its labels) is computed once per pair.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qv::frame {

inline constexpr const char* kUnionCachePoisoned = "sorted unique union fingerprint cache poisoned";

struct UnionCacheKey {
  std::string left_fingerprint;
  std::string right_fingerprint;
  std::uint64_t left_len = 0;
  std::uint64_t right_len = 0;

  friend bool operator==(const UnionCacheKey&, const UnionCacheKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const UnionCacheKey& k) {
    return H::combine(std::move(h), k.left_fingerprint, k.right_fingerprint, k.left_len, k.right_len);
  }
};

class UnionCacheGuard;

// One map behind one mutex. A holder that leaves by an exception poisons it: its
// update may be half done, so every later lock refuses with kUnionCachePoisoned.
class SortedUnionCache {
 public:
  // A map holding more than this many entries is emptied before the next insertion.
  static constexpr std::size_t kMaxEntries = 4095;

  SortedUnionCache() = default;
  SortedUnionCache(const SortedUnionCache&) = delete;
  SortedUnionCache& operator=(const SortedUnionCache&) = delete;

 private:
  friend class UnionCacheGuard;
  friend UnionCacheGuard lock_union_cache(SortedUnionCache& cache);

  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  absl::flat_hash_map<UnionCacheKey, std::string> map_;
};

// The held lock. Not copyable or movable: it lives in the scope that locked.
class UnionCacheGuard {
 public:
  UnionCacheGuard(const UnionCacheGuard&) = delete;
  UnionCacheGuard& operator=(const UnionCacheGuard&) = delete;
  ~UnionCacheGuard();

  std::optional<std::string> get(const UnionCacheKey& key) const;
  // The text stored under the key when another holder stored one first; else stores
  // (emptying a map above kMaxEntries first) and returns `fingerprint`.
  std::string insert_or_get(UnionCacheKey key, std::string fingerprint);
  std::size_t size() const { return cache_.map_.size(); }

 private:
  friend UnionCacheGuard lock_union_cache(SortedUnionCache& cache);
  UnionCacheGuard(SortedUnionCache& cache, std::unique_lock<std::mutex> lock);

  SortedUnionCache& cache_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

// The one cache of the process, created empty at first use.
SortedUnionCache& sorted_union_cache();

// Locks the cache; a poisoned cache panics with kUnionCachePoisoned.
UnionCacheGuard lock_union_cache(SortedUnionCache& cache);

inline std::optional<std::string> union_fingerprint_cache_get(const UnionCacheGuard& guard, const UnionCacheKey& key) {
  return guard.get(key);
}

}  // namespace qv::frame
