#include "index/position_cache.h"

#include <atomic>
#include <mutex>
#include <random>
#include <utility>

#include "index/index_internal.h"
#include "index/get_loc.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr std::size_t kInt64Bound = 64;
constexpr std::size_t kUtf8Bound = 16;
constexpr std::size_t kNsBound = 64;

// One process-wide cache: index id to a shared map, or to null for an index that does
// not qualify. The lock covers a probe, an insertion or a clearing only. A failure
// while it is held leaves the table in doubt, so every later use fails.
template <class Map>
class PositionCache {
 public:
  PositionCache(std::size_t bound, const char* poisoned_text) : bound_(bound), poisoned_text_(poisoned_text) {}

  // Nullopt on a miss; on a hit the entry, null when the index does not qualify.
  std::optional<std::shared_ptr<const Map>> find(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) QV_PANIC(poisoned_text_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  // Keeps an entry another thread inserted meanwhile; returns the entry kept.
  std::shared_ptr<const Map> insert(std::uint64_t id, std::shared_ptr<const Map> built) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) QV_PANIC(poisoned_text_);
    try {
      // Emptied whole: one step, no bookkeeping per entry. Maps in use elsewhere
      // live on with their users.
      if (entries_.size() >= bound_) entries_.clear();
      return entries_.try_emplace(id, std::move(built)).first->second;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) QV_PANIC(poisoned_text_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  absl::flat_hash_map<std::uint64_t, std::shared_ptr<const Map>> entries_;
  std::size_t bound_;
  const char* poisoned_text_;
};

PositionCache<Int64PositionMap>& int64_cache() {
  static PositionCache<Int64PositionMap> cache(kInt64Bound, "index int64 position lookup cache poisoned");
  return cache;
}
PositionCache<Utf8PositionMap>& utf8_cache() {
  static PositionCache<Utf8PositionMap> cache(kUtf8Bound, "index utf8 position lookup cache poisoned");
  return cache;
}
PositionCache<Int64PositionMap>& datetime_cache() {
  static PositionCache<Int64PositionMap> cache(kNsBound, "index datetime position lookup cache poisoned");
  return cache;
}
PositionCache<Int64PositionMap>& timedelta_cache() {
  static PositionCache<Int64PositionMap> cache(kNsBound, "index timedelta position lookup cache poisoned");
  return cache;
}

// The entry of the id: a hit, or a map built outside the lock and then inserted.
template <class Map, class Build>
std::shared_ptr<const Map> cached_entry(PositionCache<Map>& cache, std::uint64_t id, Build build) {
  if (std::optional<std::shared_ptr<const Map>> hit = cache.find(id)) return *std::move(hit);
  std::shared_ptr<const Map> built = build();
  return cache.insert(id, std::move(built));
}

// The labels are certainly not all of `kind`, judged from the source alone.
bool source_excludes(const IndexLabels& labels, IndexLabelKind kind) {
  if (int64_backed(labels)) return true;
  if (labels.source_as<DatetimeRangeSource>()) return kind != IndexLabelKind::Datetime64;
  if (labels.source_as<Utf8BufferSource>()) return kind != IndexLabelKind::Utf8;
  return false;
}

std::shared_ptr<const Int64PositionMap> build_int64_map(std::span<const std::int64_t> values) {
  auto map = std::make_shared<Int64PositionMap>();
  map->reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) map->try_emplace(values[i], i);  // first position wins
  return map;
}

std::shared_ptr<const Utf8PositionMap> build_utf8_map(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  auto map = std::make_shared<Utf8PositionMap>();
  map->reserve(labels.size());
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    if (!labels[i].is(IndexLabelKind::Utf8)) return nullptr;
    map->try_emplace(labels[i].as_utf8(), i);
  }
  return map;
}

// Nanosecond keys of Datetime64 (Timedelta64) labels; a datetime range by arithmetic.
std::shared_ptr<const Int64PositionMap> build_ns_map(const Index& index, IndexLabelKind kind) {
  auto map = std::make_shared<Int64PositionMap>();
  map->reserve(index_len(index));
  if (const auto* range = index.labels().source_as<DatetimeRangeSource>()) {
    std::int64_t v = range->start;
    for (std::uint64_t i = 0; i < range->len; ++i) {
      if (i != 0 && __builtin_add_overflow(v, range->step, &v)) QV_PANIC("validated Datetime64 affine range end");
      map->try_emplace(v, i);
    }
    return map;
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (!l.is(kind)) return nullptr;
    map->try_emplace(kind == IndexLabelKind::Datetime64 ? l.as_datetime_ns() : l.as_timedelta_ns(), i);
  }
  return map;
}

// Repeats rule a keyed map out and leave the cache alone; unit and affine Int64
// ranges count as free of repeats.
bool free_of_repeats(const Index& index) {
  return is_unit_or_affine(index.labels()) || !index_has_duplicates(index);
}

std::shared_ptr<const Int64PositionMap> ns_position_map(const Index& index, IndexLabelKind kind,
                                                        PositionCache<Int64PositionMap>& cache) {
  if (source_excludes(index.labels(), kind) || !free_of_repeats(index)) return nullptr;
  return cached_entry(cache, index.id(), [&] { return build_ns_map(index, kind); });
}

template <class Map>
std::int64_t found_or_absent(const Map& map, const typename Map::key_type& key) {
  const auto it = map.find(key);
  return it == map.end() ? kAbsentPosition : static_cast<std::int64_t>(it->second);
}

PositionVec lookup_values(const Int64PositionMap& map, std::span<const std::int64_t> values) {
  PositionVec out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = found_or_absent(map, values[i]);
  return out;
}

// Targets of one nanosecond kind looked up; every other kind is absent.
PositionVec lookup_ns_labels(const Int64PositionMap& map, std::span<const IndexLabel> targets, IndexLabelKind kind) {
  PositionVec out(targets.size(), kAbsentPosition);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const IndexLabel& t = targets[i];
    if (t.is(kind))
      out[i] = found_or_absent(map, kind == IndexLabelKind::Datetime64 ? t.as_datetime_ns() : t.as_timedelta_ns());
  }
  return out;
}

std::optional<PositionVec> ns_lookup(const Index& index, std::span<const IndexLabel> targets, IndexLabelKind kind,
                                     PositionCache<Int64PositionMap>& cache) {
  if (index_is_empty(index)) return PositionVec(targets.size(), kAbsentPosition);
  const std::shared_ptr<const Int64PositionMap> map = ns_position_map(index, kind, cache);
  if (!map) return std::nullopt;
  return lookup_ns_labels(*map, targets, kind);
}

// A fresh seed per map, so no two maps share a probe order.
std::uint64_t next_map_seed() {
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  std::uint64_t z = counter.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::size_t Utf8KeyHash::operator()(std::string_view bytes) const { return types::label_byte_hash(bytes); }

std::size_t SeededLabelHash::operator()(const IndexLabel& label) const {
  types::LabelHasher h{seed};
  types::label_hash(label, h);
  // The multiplicative state is weak in its low bits; spread it for the table.
  return Int64KeyHash{}(static_cast<std::int64_t>(h.state));
}

std::shared_ptr<const Int64PositionMap> int64_position_map(std::uint64_t index_id,
                                                           std::span<const std::int64_t> values) {
  return cached_entry(int64_cache(), index_id, [&] { return build_int64_map(values); });
}

std::shared_ptr<const Utf8PositionMap> utf8_position_map(const Index& index) {
  if (source_excludes(index.labels(), IndexLabelKind::Utf8) || !free_of_repeats(index)) return nullptr;
  return cached_entry(utf8_cache(), index.id(), [&] { return build_utf8_map(index); });
}

std::shared_ptr<const Int64PositionMap> datetime_position_map(const Index& index) {
  return ns_position_map(index, IndexLabelKind::Datetime64, datetime_cache());
}

std::shared_ptr<const Int64PositionMap> timedelta_position_map(const Index& index) {
  return ns_position_map(index, IndexLabelKind::Timedelta64, timedelta_cache());
}

std::optional<PositionVec> index_get_indexer_int64(const Index& index, std::span<const IndexLabel> targets) {
  const IndexLabels& labels = index.labels();
  if (const std::optional<AffineRun> run = int64_range_of(labels)) {
    if (run->step > 0 || run->len < 2) return std::nullopt;
    // A descending range answers by arithmetic too, never expanded into a map.
    PositionVec out(targets.size(), kAbsentPosition);
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (const std::optional<std::int64_t> key = types::label_as_exact_i64(targets[i]))
        if (const std::optional<std::uint64_t> p = range_position(run->start, run->step, run->len, *key))
          out[i] = static_cast<std::int64_t>(*p);  // below the range length
    return out;
  }
  const SharedI64 values = index_int64_values(index);
  if (!values) return std::nullopt;
  if (index_sorted_kind(index) == SortedKind::Int64) return std::nullopt;
  if (!free_of_repeats(index)) return std::nullopt;
  const std::shared_ptr<const Int64PositionMap> map = int64_position_map(index.id(), *values);
  PositionVec out(targets.size(), kAbsentPosition);
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (const std::optional<std::int64_t> key = types::label_as_exact_i64(targets[i]))
      out[i] = found_or_absent(*map, *key);
  return out;
}

std::optional<PositionVec> index_lookup_int64_values(const Index& index, std::span<const std::int64_t> values) {
  const IndexLabels& labels = index.labels();
  // Ranges answer by arithmetic: never expanded into a map.
  if (const std::optional<AffineRun> run = int64_range_of(labels)) {
    PositionVec out(values.size(), kAbsentPosition);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (const std::optional<std::uint64_t> p = range_position(run->start, run->step, run->len, values[i])) {
        QV_CHECK(*p <= static_cast<std::uint64_t>(INT64_MAX), "index position fits a position vector");
        out[i] = static_cast<std::int64_t>(*p);
      }
    return out;
  }
  SharedI64 typed;
  if (labels.source_as<TwoRunSource>() || labels.source_as<StridedViewSource>()) {
    typed = index_int64_values(index);
  } else if (const std::optional<SharedI64> built = index_int64_values_if_built(index)) {
    typed = *built;
  }
  if (!typed || index_has_duplicates(index)) return std::nullopt;
  return lookup_values(*int64_position_map(index.id(), *typed), values);
}

std::optional<PositionVec> utf8_position_lookup(const Index& index, std::span<const IndexLabel> targets) {
  if (index_is_empty(index)) return PositionVec(targets.size(), kAbsentPosition);
  const std::shared_ptr<const Utf8PositionMap> map = utf8_position_map(index);
  if (!map) return std::nullopt;
  PositionVec out(targets.size(), kAbsentPosition);
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i].is(IndexLabelKind::Utf8)) {
      const auto it = map->find(std::string_view(targets[i].as_utf8()));
      if (it != map->end()) out[i] = static_cast<std::int64_t>(it->second);
    }
  return out;
}

std::optional<PositionVec> datetime_position_lookup(const Index& index, std::span<const IndexLabel> targets) {
  return ns_lookup(index, targets, IndexLabelKind::Datetime64, datetime_cache());
}

std::optional<PositionVec> timedelta_position_lookup(const Index& index, std::span<const IndexLabel> targets) {
  return ns_lookup(index, targets, IndexLabelKind::Timedelta64, timedelta_cache());
}

LabelPositions index_label_positions(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  LabelPositions map(labels.size(), SeededLabelHash{next_map_seed()});
  for (std::uint64_t i = 0; i < labels.size(); ++i) map.try_emplace(labels[i], i);
  return map;
}

std::size_t position_cache_entry_count(PositionCacheKind kind) {
  switch (kind) {
    case PositionCacheKind::Int64: return int64_cache().size();
    case PositionCacheKind::Utf8: return utf8_cache().size();
    case PositionCacheKind::Datetime64: return datetime_cache().size();
    case PositionCacheKind::Timedelta64: return timedelta_cache().size();
  }
  return 0;
}

}  // namespace qv::index
