#include "index/uniqueness.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <bit>
#include <cmath>
#include <utility>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/position_cache.h"
#include "types/error.h"

namespace qv::index {

namespace {

using i128 = __int128;
using types::kNaT;

using Int64Set = absl::flat_hash_set<std::int64_t, Int64KeyHash>;
using LabelRefSet = absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq>;

// Slots key - min of a dense key range.
class KeyRangeBitset {
 public:
  explicit KeyRangeBitset(const DenseKeyRange& range) : min_(range.min), words_((range.span + 63) / 64, 0) {}
  std::uint64_t slot(std::int64_t key) const {
    return static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(min_);
  }
  bool test(std::uint64_t s) const { return (words_[s >> 6] >> (s & 63)) & 1; }
  // Sets the bit; true when it was clear.
  bool insert(std::uint64_t s) {
    std::uint64_t& w = words_[s >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (s & 63);
    const bool fresh = (w & bit) == 0;
    w |= bit;
    return fresh;
  }

 private:
  std::int64_t min_;
  std::vector<std::uint64_t> words_;
};

DuplicateMask zero_mask(std::uint64_t n) {
  check_index_output_size(n, 1);
  return DuplicateMask(n, 0);
}

// First: mark keys seen before; Last: the same scanning backward.
template <class Seen>
void mark_repeats(std::span<const std::int64_t> keys, bool backward, DuplicateMask& mask, Seen& seen) {
  const std::size_t n = keys.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = backward ? n - 1 - k : k;
    if (!seen(keys[i])) mask[i] = 1;
  }
}

std::uint64_t canonical_f64_bits(double x) {
  if (std::isnan(x)) return 0x7ff8000000000000ULL;
  if (x == 0.0) return 0;
  return std::bit_cast<std::uint64_t>(x);
}

// Datetime64 (Timedelta64) nanoseconds; none when another kind or a NaT is present.
std::optional<std::vector<std::int64_t>> labels_ns(std::span<const IndexLabel> labels, IndexLabelKind kind) {
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(kind)) return std::nullopt;
    const std::int64_t ns = kind == IndexLabelKind::Datetime64 ? l.as_datetime_ns() : l.as_timedelta_ns();
    if (ns == kNaT) return std::nullopt;
    out.push_back(ns);
  }
  return out;
}

// Whether the run start + i * step (i < count) holds NaT, exactly.
bool run_holds_nat(std::int64_t start, std::int64_t step, std::uint64_t count) {
  if (count == 0) return false;
  if (step == 0) return start == kNaT;
  const i128 d = static_cast<i128>(kNaT) - start;
  if (d % step != 0) return false;
  const i128 q = d / step;
  return q >= 0 && q < static_cast<i128>(count);
}

struct NsKeys {
  std::vector<std::int64_t> keys;
  IndexLabelKind kind;
};
// NaT-free nanoseconds, datetimes tried first.
std::optional<NsKeys> ns_keys(const Index& index) {
  if (auto dt = index_nat_free_ns(index, IndexLabelKind::Datetime64)) return NsKeys{*std::move(dt), IndexLabelKind::Datetime64};
  if (auto td = index_nat_free_ns(index, IndexLabelKind::Timedelta64))
    return NsKeys{*std::move(td), IndexLabelKind::Timedelta64};
  return std::nullopt;
}

Index index_from_ns(NsKeys ns) {
  return ns.kind == IndexLabelKind::Datetime64 ? index_from_datetime_ns(std::move(ns.keys))
                                               : index_from_timedelta_ns(std::move(ns.keys));
}

template <class T>
std::vector<T> kept(std::span<const T> values, const DuplicateMask& mask) {
  std::vector<T> out;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!mask[i]) out.push_back(values[i]);
  return out;
}

DuplicateMask label_duplicated_mask(std::span<const IndexLabel> labels, DuplicateKeep keep) {
  const std::size_t n = labels.size();
  DuplicateMask mask = zero_mask(n);
  if (keep == DuplicateKeep::Neither) {
    absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq> counts;
    counts.reserve(n);
    for (const IndexLabel& l : labels) ++counts[&l];
    for (std::size_t i = 0; i < n; ++i)
      if (counts.find(&labels[i])->second > 1) mask[i] = 1;
    return mask;
  }
  LabelRefSet seen;
  seen.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = keep == DuplicateKeep::Last ? n - 1 - k : k;
    if (!seen.insert(&labels[i]).second) mask[i] = 1;
  }
  return mask;
}

}  // namespace

// ---- kernels ----

std::vector<std::int64_t> int64_unique_values(std::span<const std::int64_t> keys) {
  std::vector<std::int64_t> out;
  if (const std::optional<DenseKeyRange> dense = dense_key_range(keys)) {
    KeyRangeBitset seen(*dense);
    for (const std::int64_t k : keys)
      if (seen.insert(seen.slot(k))) out.push_back(k);
    return out;
  }
  Int64Set seen;
  seen.reserve(keys.size());
  for (const std::int64_t k : keys)
    if (seen.insert(k).second) out.push_back(k);
  return out;
}

std::uint64_t int64_count_distinct(std::span<const std::int64_t> keys) {
  if (const std::optional<DenseKeyRange> dense = dense_key_range(keys)) {
    KeyRangeBitset seen(*dense);
    std::uint64_t count = 0;
    for (const std::int64_t k : keys) count += seen.insert(seen.slot(k)) ? 1 : 0;
    return count;
  }
  Int64Set seen;
  seen.reserve(keys.size());
  for (const std::int64_t k : keys) seen.insert(k);
  return seen.size();
}

DuplicateMask int64_duplicated_mask(std::span<const std::int64_t> keys, DuplicateKeep keep) {
  DuplicateMask mask = zero_mask(keys.size());
  const std::optional<DenseKeyRange> dense = dense_key_range(keys);
  if (keep == DuplicateKeep::Neither) {
    if (dense) {
      KeyRangeBitset seen(*dense);
      KeyRangeBitset repeated(*dense);
      for (const std::int64_t k : keys)
        if (!seen.insert(seen.slot(k))) repeated.insert(seen.slot(k));
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (repeated.test(repeated.slot(keys[i]))) mask[i] = 1;
      return mask;
    }
    absl::flat_hash_map<std::int64_t, std::uint64_t, Int64KeyHash> counts;
    counts.reserve(keys.size());
    for (const std::int64_t k : keys) ++counts[k];
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (counts.find(keys[i])->second > 1) mask[i] = 1;
    return mask;
  }
  const bool backward = keep == DuplicateKeep::Last;
  if (dense) {
    KeyRangeBitset seen(*dense);
    auto fresh = [&](std::int64_t k) { return seen.insert(seen.slot(k)); };
    mark_repeats(keys, backward, mask, fresh);
    return mask;
  }
  Int64Set seen;
  seen.reserve(keys.size());
  auto fresh = [&](std::int64_t k) { return seen.insert(k).second; };
  mark_repeats(keys, backward, mask, fresh);
  return mask;
}

std::uint64_t count_present_labels(std::span<const IndexLabel> labels, bool skip_missing) {
  if (!skip_missing) return labels.size();
  std::uint64_t count = 0;
  for (const IndexLabel& l : labels) count += types::label_is_missing(l) ? 0 : 1;
  return count;
}

std::optional<std::vector<std::int64_t>> float_label_keys(std::span<const IndexLabel> labels) {
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Float64)) return std::nullopt;
    // Reversible fold: equal keys exactly for equal labels.
    const std::uint64_t bits = canonical_f64_bits(l.as_f64());
    out.push_back(static_cast<std::int64_t>(bits ^ (bits >> 32)));
  }
  return out;
}

std::optional<std::vector<std::int64_t>> index_nat_free_ns(const Index& index, IndexLabelKind kind) {
  const IndexLabels& labels = index.labels();
  if (labels.len() == 0 || labels.is_int64_source() || labels.source_as<Utf8BufferSource>()) return std::nullopt;
  if (const auto* range = labels.source_as<DatetimeRangeSource>()) {
    if (kind != IndexLabelKind::Datetime64 || run_holds_nat(range->start, range->step, range->len)) return std::nullopt;
    check_index_output_size(range->len, sizeof(std::int64_t));
    std::vector<std::int64_t> out;
    out.reserve(range->len);
    std::int64_t v = range->start;
    for (std::uint64_t i = 0; i < range->len; ++i) {
      if (i != 0 && __builtin_add_overflow(v, range->step, &v)) QV_PANIC("validated Datetime64 affine range end");
      out.push_back(v);
    }
    return out;
  }
  if (const std::optional<SharedI64> built = labels.int64_values_if_built(); built && *built) return std::nullopt;
  return labels_ns(labels.values(), kind);
}

// ---- index operations ----

bool index_known_unique(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.source_as<UnitRangeSource>()) return true;
  if (const auto* a = labels.source_as<AffineRangeSource>(); a && (a->step > 0 || a->len < 2)) return true;
  return index_sorted_kind(index) != SortedKind::None;
}

Index index_unique(const Index& index) {
  if (index_known_unique(index)) return index_clone(index);
  if (const SharedI64 values = index_int64_values(index))
    return index_inherit_metadata(index, index_from_int64_vec(int64_unique_values(*values)));
  if (std::optional<NsKeys> ns = ns_keys(index)) {
    ns->keys = int64_unique_values(ns->keys);
    return index_inherit_metadata(index, index_from_ns(*std::move(ns)));
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  if (const std::optional<std::vector<std::int64_t>> keys = float_label_keys(labels))
    return index_inherit_metadata(index, index_new(kept(labels, int64_duplicated_mask(*keys, DuplicateKeep::First))));
  LabelVec out;
  LabelRefSet seen;
  seen.reserve(labels.size());
  for (const IndexLabel& l : labels)
    if (seen.insert(&l).second) out.push_back(l);
  return index_inherit_metadata(index, index_new(std::move(out)));
}

DuplicateMask index_duplicated(const Index& index, DuplicateKeep keep) {
  if (index_known_unique(index)) return zero_mask(index_len(index));
  if (const SharedI64 values = index_int64_values(index)) return int64_duplicated_mask(*values, keep);
  if (const std::optional<NsKeys> ns = ns_keys(index)) return int64_duplicated_mask(ns->keys, keep);
  const std::span<const IndexLabel> labels = index_values_slice(index);
  if (const std::optional<std::vector<std::int64_t>> keys = float_label_keys(labels))
    return int64_duplicated_mask(*keys, keep);
  return label_duplicated_mask(labels, keep);
}

Index index_drop_duplicates(const Index& index, DuplicateKeep keep) {
  if (index_known_unique(index)) return index_clone(index);
  if (const SharedI64 values = index_int64_values(index)) {
    const std::span<const std::int64_t> v = *values;
    return index_inherit_metadata(index, index_from_int64_vec(kept(v, int64_duplicated_mask(v, keep))));
  }
  if (std::optional<NsKeys> ns = ns_keys(index)) {
    const std::span<const std::int64_t> v = ns->keys;
    ns->keys = kept(v, int64_duplicated_mask(v, keep));
    return index_inherit_metadata(index, index_from_ns(*std::move(ns)));
  }
  const DuplicateMask mask = index_duplicated(index, keep);
  return index_inherit_metadata(index, index_new(kept(index_values_slice(index), mask)));
}

std::uint64_t index_nunique(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (const auto* u = labels.source_as<UnitRangeSource>()) return u->len;
  if (const auto* a = labels.source_as<AffineRangeSource>()) return a->len;
  if (const auto* dt = labels.source_as<DatetimeRangeSource>())
    return dt->len - (run_holds_nat(dt->start, dt->step, dt->len) ? 1 : 0);
  if (const SharedI64 values = index_int64_values(index)) return int64_count_distinct(*values);
  if (const std::optional<NsKeys> ns = ns_keys(index)) return int64_count_distinct(ns->keys);
  return count_present_labels(index_values_slice(index_unique(index)), true);
}

}  // namespace qv::index
