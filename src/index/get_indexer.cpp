#include "index/get_indexer.h"

#include <absl/container/flat_hash_map.h>

#include <string_view>

#include "index/index_internal.h"
#include "index/alignment.h"
#include "index/get_loc.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::index {

namespace {

using i128 = __int128;

constexpr const char* kAffineEnd = "validated Int64 affine range end";
constexpr const char* kAffineLength = "validated Int64 affine range length";
constexpr const char* kStrided = "validated Int64 strided range";

inline std::int64_t entry_of(std::optional<std::uint64_t> position) {
  if (!position) return kAbsentPosition;
  QV_CHECK(*position <= static_cast<std::uint64_t>(INT64_MAX), "index position fits a position vector");
  return static_cast<std::int64_t>(*position);
}

PositionVec absent_vec(std::uint64_t n) {
  check_index_output_size(n, sizeof(std::int64_t));
  return PositionVec(n, kAbsentPosition);
}

// Feeds run values start + i * step to f(position, value), positions counted from `at`.
template <class F>
void for_each_run_value(const AffineRun& run, std::uint64_t at, F& f) {
  if (run.len > 0 && run.len - 1 > static_cast<std::uint64_t>(INT64_MAX)) QV_PANIC(kAffineLength);
  std::int64_t v = run.start;
  for (std::uint64_t i = 0; i < run.len; ++i) {
    if (i != 0 && __builtin_add_overflow(v, run.step, &v)) QV_PANIC(kAffineEnd);
    f(at + i, v);
  }
}

// The 64-bit key of every target label that has one (Int64, integral Float64), read
// from the cheapest form of the target's source; labels without a key are skipped.
template <class F>
void for_each_target_key(const Index& target, F f) {
  const IndexLabels& labels = target.labels();
  if (const std::optional<AffineRun> run = int64_range_of(labels)) return for_each_run_value(*run, 0, f);
  if (const auto* two = labels.source_as<TwoRunSource>()) {
    for_each_run_value(two->first, 0, f);
    for_each_run_value(two->second, two->first.len, f);
    return;
  }
  if (const auto* s = labels.source_as<StridedViewSource>()) {
    const std::vector<std::int64_t>& values = *s->values;
    for (std::uint64_t i = 0; i < s->count; ++i) {
      std::uint64_t step = 0;
      std::uint64_t at = 0;
      if (__builtin_mul_overflow(i, s->stride, &step) || __builtin_add_overflow(s->offset, step, &at)) QV_PANIC(kStrided);
      QV_CHECK(at < values.size(), "strided Int64 index view within its values");
      f(i, values[at]);
    }
    return;
  }
  if (const std::optional<SharedI64> built = index_int64_values_if_built(target); built && *built) {
    const std::vector<std::int64_t>& values = **built;
    for (std::uint64_t i = 0; i < values.size(); ++i) f(i, values[i]);
    return;
  }
  const std::span<const IndexLabel> targets = index_values_slice(target);
  for (std::uint64_t i = 0; i < targets.size(); ++i)
    if (const std::optional<std::int64_t> key = types::label_as_exact_i64(targets[i])) f(i, *key);
}

// A datetime range answers Datetime64 targets by arithmetic; nothing else matches.
PositionVec datetime_range_indexer(const DatetimeRangeSource& range, const Index& target) {
  PositionVec out = absent_vec(index_len(target));
  if (const auto* t = target.labels().source_as<DatetimeRangeSource>()) {
    std::int64_t v = t->start;
    for (std::uint64_t i = 0; i < t->len; ++i) {
      if (i != 0 && __builtin_add_overflow(v, t->step, &v)) QV_PANIC("validated Datetime64 affine range end");
      out[i] = entry_of(range_position(range.start, range.step, range.len, v));
    }
    return out;
  }
  const std::span<const IndexLabel> targets = index_values_slice(target);
  for (std::uint64_t i = 0; i < targets.size(); ++i)
    if (targets[i].is(IndexLabelKind::Datetime64))
      out[i] = entry_of(range_position(range.start, range.step, range.len, targets[i].as_datetime_ns()));
  return out;
}

// Both runs strictly increasing: one pass; the cursor stays on a match.
PositionVec merge_values(std::span<const std::int64_t> self, std::span<const std::int64_t> targets) {
  PositionVec out = absent_vec(targets.size());
  const std::uint64_t n = self.size();
  std::uint64_t i = 0;
  for (std::uint64_t k = 0; k < targets.size() && i < n; ++k) {
    const std::int64_t t = targets[k];
    while (i < n && self[i] < t) ++i;
    if (i < n && self[i] == t) out[k] = static_cast<std::int64_t>(i);
  }
  return out;
}

PositionVec merge_labels(std::span<const IndexLabel> self, std::span<const IndexLabel> targets) {
  PositionVec out = absent_vec(targets.size());
  const std::uint64_t n = self.size();
  std::uint64_t i = 0;
  for (std::uint64_t k = 0; k < targets.size() && i < n; ++k) {
    const IndexLabel& t = targets[k];
    while (i < n && types::label_cmp(self[i], t) < 0) ++i;
    if (i < n && types::label_eq(self[i], t)) out[k] = static_cast<std::int64_t>(i);
  }
  return out;
}


PositionVec bisect_each(std::span<const std::int64_t> self, std::span<const std::int64_t> targets) {
  PositionVec out = absent_vec(targets.size());
  for (std::uint64_t k = 0; k < targets.size(); ++k) out[k] = entry_of(bisect_values(self, targets[k]));
  return out;
}

PositionVec lookup_in(const Int64PositionMap& map, std::span<const std::int64_t> targets) {
  PositionVec out = absent_vec(targets.size());
  for (std::uint64_t k = 0; k < targets.size(); ++k) {
    const auto it = map.find(targets[k]);
    if (it != map.end()) out[k] = static_cast<std::int64_t>(it->second);
  }
  return out;
}

using LabelRefMap = absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq>;

// Each distinct label of self to its first position, looked up for every target.
PositionVec first_positions_by_label(std::span<const IndexLabel> self, std::span<const IndexLabel> targets) {
  PositionVec out = absent_vec(targets.size());
  LabelRefMap map;
  map.reserve(self.size());
  for (std::uint64_t i = 0; i < self.size(); ++i) map.try_emplace(&self[i], i);
  for (std::uint64_t k = 0; k < targets.size(); ++k) {
    const auto it = map.find(&targets[k]);
    if (it != map.end()) out[k] = static_cast<std::int64_t>(it->second);
  }
  return out;
}

PositionVec sorted_self_indexer(const Index& self, const Index& target) {
  const bool target_increasing = index_is_strictly_increasing(target);
  const SharedI64 self_values = index_int64_values(self);
  const SharedI64 target_values = self_values ? index_int64_values(target) : nullptr;
  if (self_values && target_values)
    return target_increasing ? merge_values(*self_values, *target_values) : bisect_each(*self_values, *target_values);
  if (target_increasing) return merge_labels(index_values_slice(self), index_values_slice(target));
  const std::span<const IndexLabel> targets = index_values_slice(target);
  PositionVec out = absent_vec(targets.size());
  for (std::uint64_t k = 0; k < targets.size(); ++k) out[k] = entry_of(index_get_loc(self, targets[k]));
  return out;
}

PositionVec unsorted_self_indexer(const Index& self, const Index& target) {
  if (const SharedI64 self_values = index_int64_values(self)) {
    if (const SharedI64 target_values = index_int64_values(target)) {
      if (!index_has_duplicates(self)) return lookup_in(*int64_position_map(self.id(), *self_values), *target_values);
      return index_first_positions_int64(*self_values, *target_values);
    }
    // Mixed targets (integral floats find integers) through the same shared map.
    if (std::optional<PositionVec> out = index_get_indexer_int64(self, index_values_slice(target))) return *out;
  }
  const std::span<const IndexLabel> targets = index_values_slice(target);
  if (std::optional<PositionVec> out = utf8_position_lookup(self, targets)) return *std::move(out);
  if (std::optional<PositionVec> out = datetime_position_lookup(self, targets)) return *std::move(out);
  if (std::optional<PositionVec> out = timedelta_position_lookup(self, targets)) return *std::move(out);
  return first_positions_by_label(index_values_slice(self), targets);
}

// ---- positions grouped by key, for the non-unique indexer ----

// Group g holds positions[starts[g] .. starts[g + 1]], ascending.
struct GroupedPositions {
  std::vector<std::uint64_t> starts;
  std::vector<std::int64_t> positions;
};

// group_of[i] is the group of position i (groups numbered by first occurrence).
GroupedPositions group_positions(const std::vector<std::uint64_t>& group_of, std::uint64_t groups) {
  GroupedPositions out;
  out.starts.assign(groups + 1, 0);
  for (const std::uint64_t g : group_of) ++out.starts[g + 1];
  for (std::uint64_t g = 0; g < groups; ++g) out.starts[g + 1] += out.starts[g];
  out.positions.resize(group_of.size());
  std::vector<std::uint64_t> fill(out.starts.begin(), out.starts.end() - 1);
  for (std::uint64_t i = 0; i < group_of.size(); ++i) out.positions[fill[group_of[i]]++] = static_cast<std::int64_t>(i);
  return out;
}

// Positions grouped by key through a hash map; key_at(i) is the key of position i.
template <class Key, class Hash, class Eq, class KeyAt>
struct KeyGroups {
  absl::flat_hash_map<Key, std::uint64_t, Hash, Eq> ids;
  GroupedPositions grouped;

  KeyGroups(std::uint64_t n, KeyAt key_at) {
    ids.reserve(n);
    std::vector<std::uint64_t> group_of(n);
    for (std::uint64_t i = 0; i < n; ++i) group_of[i] = ids.try_emplace(key_at(i), ids.size()).first->second;
    grouped = group_positions(group_of, ids.size());
  }
  // [begin, end) of the key's positions; empty when absent.
  std::pair<std::uint64_t, std::uint64_t> find(const Key& key) const {
    const auto it = ids.find(key);
    if (it == ids.end()) return {0, 0};
    return {grouped.starts[it->second], grouped.starts[it->second + 1]};
  }
};

// Two passes over the targets: count (checked before anything is allocated), then
// fill. range_of(k) gives the [begin, end) slots of target k, position_at(slot) the
// position stored there.
template <class RangeOf, class PositionAt>
NonUniqueIndexer assemble_non_unique(std::uint64_t target_len, RangeOf range_of, PositionAt position_at) {
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < target_len; ++k) {
    const auto [b, e] = range_of(k);
    if (__builtin_add_overflow(total, e > b ? e - b : 1, &total))
      check_index_output_size(UINT64_MAX, sizeof(std::int64_t));  // raises MemoryError
  }
  check_index_output_size(total, sizeof(std::int64_t));
  NonUniqueIndexer out;
  out.indexer.reserve(total);
  for (std::uint64_t k = 0; k < target_len; ++k) {
    const auto [b, e] = range_of(k);
    if (e > b) {
      for (std::uint64_t slot = b; slot < e; ++slot) out.indexer.push_back(position_at(slot));
    } else {
      out.indexer.push_back(kAbsentPosition);
      out.missing.push_back(static_cast<std::int64_t>(k));
    }
  }
  return out;
}

NonUniqueIndexer non_unique_int64(const Index& self, std::span<const std::int64_t> values,
                                  std::span<const std::int64_t> targets) {
  const std::uint64_t n = values.size();
  if (n > 0 && index_is_monotonic_increasing(self)) {
    const std::int64_t lo = values.front();
    const std::int64_t hi = values.back();
    if (const std::optional<DenseKeyRange> dense = dense_key_range_of(lo, hi, n)) {
      // Equal values are adjacent: first and one-past-last position per slot.
      constexpr std::uint64_t kNone = UINT64_MAX;
      std::vector<std::uint64_t> first(dense->span, kNone);
      std::vector<std::uint64_t> end(dense->span, 0);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t slot = static_cast<std::uint64_t>(values[i]) - static_cast<std::uint64_t>(lo);
        if (first[slot] == kNone) first[slot] = i;
        end[slot] = i + 1;
      }
      return assemble_non_unique(
          targets.size(),
          [&](std::uint64_t k) -> std::pair<std::uint64_t, std::uint64_t> {
            const std::int64_t t = targets[k];
            if (t < lo || t > hi) return {0, 0};
            const std::uint64_t slot = static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(lo);
            if (first[slot] == kNone) return {0, 0};
            return {first[slot], end[slot]};
          },
          [](std::uint64_t slot) { return static_cast<std::int64_t>(slot); });
    }
  }
  auto key_at = [&](std::uint64_t i) { return values[i]; };
  const KeyGroups<std::int64_t, Int64KeyHash, std::equal_to<std::int64_t>, decltype(key_at)> groups(n, key_at);
  return assemble_non_unique(
      targets.size(), [&](std::uint64_t k) { return groups.find(targets[k]); }, [&](std::uint64_t slot) { return groups.grouped.positions[slot]; });
}

bool index_all_utf8(const Index& index) {
  const LabelKindSet kinds = index_label_kinds(index);
  return kinds == 0 || kinds == kKindUtf8;
}

}  // namespace

PositionVec index_first_positions_int64(std::span<const std::int64_t> values, std::span<const std::int64_t> targets) {
  PositionVec out = absent_vec(targets.size());
  if (values.empty()) return out;
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  for (const std::int64_t v : values) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  if (const std::optional<DenseKeyRange> dense = dense_key_range_of(lo, hi, values.size())) {
    std::vector<std::int64_t> table(dense->span, kAbsentPosition);
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      std::int64_t& slot = table[static_cast<std::uint64_t>(values[i]) - static_cast<std::uint64_t>(lo)];
      if (slot == kAbsentPosition) slot = static_cast<std::int64_t>(i);
    }
    for (std::uint64_t k = 0; k < targets.size(); ++k) {
      const std::int64_t t = targets[k];
      if (t >= lo && t <= hi) out[k] = table[static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(lo)];
    }
    return out;
  }
  Int64PositionMap map;
  map.reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) map.try_emplace(values[i], i);
  for (std::uint64_t k = 0; k < targets.size(); ++k) {
    const auto it = map.find(targets[k]);
    if (it != map.end()) out[k] = static_cast<std::int64_t>(it->second);
  }
  return out;
}

PositionVec index_get_indexer(const Index& self, const Index& target) {
  const IndexLabels& labels = self.labels();
  if (const std::optional<AffineRun> run = int64_range_of(labels)) {
    PositionVec out = absent_vec(index_len(target));
    std::int64_t* const dst = out.data();
    const AffineRun r = *run;
    if (r.step == 1 && r.len <= static_cast<std::uint64_t>(INT64_MAX)) {
      // Unit range: one subtraction and one unsigned compare per target.
      for_each_target_key(target, [dst, r](std::uint64_t k, std::int64_t v) {
        std::int64_t d = 0;
        const bool inside = !__builtin_sub_overflow(v, r.start, &d) && static_cast<std::uint64_t>(d) < r.len;
        dst[k] = inside ? d : kAbsentPosition;
      });
    } else {
      for_each_target_key(target, [dst, r](std::uint64_t k, std::int64_t v) {
        dst[k] = entry_of(range_position(r.start, r.step, r.len, v));
      });
    }
    return out;
  }
  if (const auto* range = labels.source_as<DatetimeRangeSource>()) return datetime_range_indexer(*range, target);
  if (index_sorted_kind(self) != SortedKind::None) return sorted_self_indexer(self, target);
  return unsorted_self_indexer(self, target);
}

NonUniqueIndexer index_indexer_non_unique(const Index& self, const Index& target) {
  if (const SharedI64 values = index_int64_values(self))
    if (const SharedI64 targets = index_int64_values(target)) return non_unique_int64(self, *values, *targets);
  const std::span<const IndexLabel> self_labels = index_values_slice(self);
  const std::span<const IndexLabel> targets = index_values_slice(target);
  if (index_all_utf8(self) && index_all_utf8(target)) {
    auto key_at = [&](std::uint64_t i) { return std::string_view(self_labels[i].as_utf8()); };
    const KeyGroups<std::string_view, Utf8KeyHash, Utf8KeyEq, decltype(key_at)> groups(self_labels.size(), key_at);
    return assemble_non_unique(
        targets.size(), [&](std::uint64_t k) { return groups.find(std::string_view(targets[k].as_utf8())); },
        [&](std::uint64_t slot) { return groups.grouped.positions[slot]; });
  }
  auto key_at = [&](std::uint64_t i) { return &self_labels[i]; };
  const KeyGroups<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq, decltype(key_at)> groups(self_labels.size(),
                                                                                                  key_at);
  return assemble_non_unique(
      targets.size(), [&](std::uint64_t k) { return groups.find(&targets[k]); }, [&](std::uint64_t slot) { return groups.grouped.positions[slot]; });
}

PositionVec index_indexer_for(const Index& self, const Index& target) {
  if (!int64_range_of(self.labels()) && index_has_duplicates(self))
    return index_indexer_non_unique(self, target).indexer;
  return index_get_indexer(self, target);
}

ReindexResult index_reindex_to(const Index& self, const Index& target) {
  PositionVec indexer = index_get_indexer(self, target);
  return ReindexResult{index_clone(target), std::move(indexer)};
}

std::optional<PositionVec> index_get_indexer_sorted_int64(const Index& index, std::span<const IndexLabel> targets) {
  const IndexLabels& labels = index.labels();
  if (const std::optional<AffineRun> run = int64_range_of(labels); run && (run->step > 0 || run->len < 2)) {
    // An increasing range bisects by arithmetic, never expanded.
    PositionVec out = absent_vec(targets.size());
    for (std::uint64_t k = 0; k < targets.size(); ++k)
      if (const std::optional<std::int64_t> key = types::label_as_exact_i64(targets[k]))
        out[k] = entry_of(range_position(run->start, run->step, run->len, *key));
    return out;
  }
  if (index_sorted_kind(index) != SortedKind::Int64) return std::nullopt;
  const SharedI64 values = index_int64_values(index);
  if (!values) return std::nullopt;
  PositionVec out = absent_vec(targets.size());
  for (std::uint64_t k = 0; k < targets.size(); ++k)
    if (const std::optional<std::int64_t> key = types::label_as_exact_i64(targets[k]))
      out[k] = entry_of(bisect_values(*values, *key));
  return out;
}

}  // namespace qv::index
