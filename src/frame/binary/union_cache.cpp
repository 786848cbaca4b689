#include "frame/binary/union_cache.h"

#include <exception>

#include "types/error.h"

namespace qv::frame {

UnionCacheGuard::UnionCacheGuard(SortedUnionCache& cache, std::unique_lock<std::mutex> lock)
    : cache_(cache), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

UnionCacheGuard::~UnionCacheGuard() {
  // Unwinding past a held lock: the map may be mid-update, so nobody may trust it again.
  if (std::uncaught_exceptions() > exceptions_at_entry_) cache_.poisoned_ = true;
}

std::optional<std::string> UnionCacheGuard::get(const UnionCacheKey& key) const {
  const auto it = cache_.map_.find(key);
  if (it == cache_.map_.end()) return std::nullopt;
  return it->second;
}

std::string UnionCacheGuard::insert_or_get(UnionCacheKey key, std::string fingerprint) {
  if (const auto it = cache_.map_.find(key); it != cache_.map_.end()) return it->second;
  if (cache_.map_.size() > SortedUnionCache::kMaxEntries) cache_.map_.clear();
  cache_.map_.emplace(std::move(key), fingerprint);
  return fingerprint;
}

SortedUnionCache& sorted_union_cache() {
  static SortedUnionCache cache;
  return cache;
}

UnionCacheGuard lock_union_cache(SortedUnionCache& cache) {
  std::unique_lock<std::mutex> lock(cache.mutex_);
  if (cache.poisoned_) {
    lock.unlock();
    QV_PANIC(kUnionCachePoisoned);
  }
  return UnionCacheGuard(cache, std::move(lock));
}

}  // namespace qv::frame
