#include "index/set_ops.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string_view>

#include "index/index_internal.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::index {

namespace {

using types::label_cmp;

constexpr const char* kCombinedOverflow = "index combined output length overflow";

using LabelRefSet = absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq>;

std::uint64_t combined_len(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) QV_PANIC(kCombinedOverflow);
  return sum;
}

// One bit per value of [min, min + span); a value outside is never a member.
class DenseBits {
 public:
  explicit DenseBits(DenseKeyRange range) : min_(range.min), span_(range.span), words_((range.span + 63) / 64, 0) {}

  bool contains(std::int64_t v) const {
    const std::uint64_t slot = slot_of(v);
    return slot < span_ && ((words_[slot >> 6] >> (slot & 63)) & 1) != 0;
  }
  // True when v was not yet a member.
  bool insert(std::int64_t v) {
    const std::uint64_t slot = slot_of(v);
    QV_CHECK(slot < span_, "dense key within its bitset");
    std::uint64_t& word = words_[slot >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  // Wraps for values below min, which then fall outside the span.
  std::uint64_t slot_of(std::int64_t v) const { return static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(min_); }
  std::int64_t min_;
  std::uint64_t span_;
  std::vector<std::uint64_t> words_;
};

struct ValueSet {
  absl::flat_hash_set<std::int64_t> set;
  bool contains(std::int64_t v) const { return set.contains(v); }
  bool insert(std::int64_t v) { return set.insert(v).second; }
};

// A membership structure of the values: a bitset when they are dense, else a hash set.
template <class F>
decltype(auto) with_value_set(std::span<const std::int64_t> values, bool fill, F&& f) {
  if (const std::optional<DenseKeyRange> dense = dense_key_range(values)) {
    DenseBits bits(*dense);
    if (fill)
      for (const std::int64_t v : values) bits.insert(v);
    return f(bits);
  }
  ValueSet set;
  set.set.reserve(values.size());
  if (fill)
    for (const std::int64_t v : values) set.insert(v);
  return f(set);
}

// Strictly increasing from the storage alone.
bool increasing_range(const IndexLabels& labels) {
  if (labels.source_as<UnitRangeSource>()) return true;
  const auto* affine = labels.source_as<AffineRangeSource>();
  return affine != nullptr && (affine->step > 0 || affine->len < 2);
}

bool strictly_increasing_int64(const Index& index) {
  return increasing_range(index.labels()) || index_is_empty(index) || index_sorted_kind(index) == SortedKind::Int64;
}

bool strictly_increasing_any(const Index& index) {
  return increasing_range(index.labels()) || index_sorted_kind(index) != SortedKind::None;
}

// Walks two strictly increasing runs together; `emit` receives the kept elements of a.
template <class T, class Cmp, class Emit>
void merge_walk(std::span<const T> a, std::span<const T> b, bool difference, Cmp cmp, Emit emit) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const int c = cmp(a[i], b[j]);
    if (c == 0) {
      if (!difference) emit(a[i]);
      ++i;
      ++j;
    } else if (c < 0) {
      if (difference) emit(a[i]);
      ++i;
    } else {
      ++j;
    }
  }
  if (difference)
    for (; i < a.size(); ++i) emit(a[i]);
}

struct Occurrences {
  std::uint64_t self = 0;
  std::uint64_t other = 0;
};

// The union of label runs: the append path when other holds no repeats, else counting.
LabelVec union_labels(std::span<const IndexLabel> left, std::span<const IndexLabel> right, bool right_unique) {
  const std::uint64_t cap = combined_len(left.size(), right.size());
  check_index_output_size(cap, sizeof(IndexLabel));
  LabelVec out;
  out.reserve(cap);
  if (right_unique) {
    out.assign(left.begin(), left.end());
    LabelRefSet seen;
    seen.reserve(cap);
    for (const IndexLabel& l : left) seen.insert(&l);
    for (const IndexLabel& r : right)
      if (seen.insert(&r).second) out.push_back(r);
    return out;
  }
  absl::flat_hash_map<const IndexLabel*, Occurrences, IndexLabelRefHash, IndexLabelRefEq> table;
  table.reserve(cap);
  std::vector<const IndexLabel*> first_met;
  first_met.reserve(cap);
  for (const IndexLabel& l : left) {
    auto [it, fresh] = table.try_emplace(&l);
    if (fresh) first_met.push_back(&l);
    ++it->second.self;
  }
  for (const IndexLabel& r : right) {
    auto [it, fresh] = table.try_emplace(&r);
    if (fresh) first_met.push_back(&r);
    ++it->second.other;
  }
  for (const IndexLabel* label : first_met) {
    const Occurrences& c = table.find(label)->second;
    out.insert(out.end(), std::max(c.self, c.other), *label);
  }
  return out;
}

// Filters the labels of self by membership in other (intersection or difference),
// before the result's name, zone and metadata are set.
Index filter_by_other(const Index& self, const Index& other, bool difference) {
  const bool keep = !difference;
  if (std::optional<std::vector<std::int64_t>> v = sorted_int64_merge(self, other, difference))
    return index_from_int64_vec(*std::move(v));
  if (std::optional<LabelVec> v = sorted_label_merge(self, other, difference)) return index_new(*std::move(v));
  if (const SharedI64 a = index_int64_values(self))
    if (const SharedI64 b = index_int64_values(other)) return index_from_int64_vec(int64_filter_distinct(*a, *b, keep));

  const std::span<const IndexLabel> left = index_values_slice(self);
  const std::span<const IndexLabel> right = index_values_slice(other);
  for (const bool datetime : {true, false}) {
    std::optional<std::vector<std::int64_t>> a = label_run_ns_values(left, datetime);
    if (!a) continue;
    std::optional<std::vector<std::int64_t>> b = label_run_ns_values(right, datetime);
    if (!b) continue;
    std::vector<std::int64_t> kept = int64_filter_distinct(*a, *b, keep);
    return datetime ? index_from_datetime_ns(std::move(kept)) : index_from_timedelta_ns(std::move(kept));
  }

  LabelVec out;
  if (all_utf8(left) && all_utf8(right)) {
    if (keep) {
      // Each text of other can be taken once, so repeats of self are skipped.
      absl::flat_hash_map<std::string_view, std::uint8_t> taken;
      taken.reserve(right.size());
      for (const IndexLabel& r : right) taken.try_emplace(r.as_utf8(), 0);
      for (const IndexLabel& l : left) {
        auto it = taken.find(std::string_view(l.as_utf8()));
        if (it != taken.end() && it->second == 0) {
          it->second = 1;
          out.push_back(l);
        }
      }
    } else {
      // Other's texts and the texts already kept both block a label.
      absl::flat_hash_set<std::string_view> blocked;
      blocked.reserve(right.size());
      for (const IndexLabel& r : right) blocked.insert(r.as_utf8());
      for (const IndexLabel& l : left)
        if (blocked.insert(l.as_utf8()).second) out.push_back(l);
    }
    return index_new(std::move(out));
  }

  LabelRefSet in_other;
  in_other.reserve(right.size());
  for (const IndexLabel& r : right) in_other.insert(&r);
  LabelRefSet seen;
  for (const IndexLabel& l : left)
    if (in_other.contains(&l) == keep && seen.insert(&l).second) out.push_back(l);
  return index_new(std::move(out));
}

}  // namespace

std::vector<std::int64_t> int64_union_values(std::span<const std::int64_t> left, std::span<const std::int64_t> right) {
  const std::uint64_t cap = combined_len(left.size(), right.size());
  check_index_output_size(cap, sizeof(std::int64_t));
  std::vector<std::int64_t> out;
  out.reserve(cap);
  if (int64_has_duplicate(right)) {
    absl::flat_hash_map<std::int64_t, Occurrences> table;
    table.reserve(cap);
    std::vector<std::int64_t> first_met;
    first_met.reserve(cap);
    for (const std::int64_t v : left) {
      auto [it, fresh] = table.try_emplace(v);
      if (fresh) first_met.push_back(v);
      ++it->second.self;
    }
    for (const std::int64_t v : right) {
      auto [it, fresh] = table.try_emplace(v);
      if (fresh) first_met.push_back(v);
      ++it->second.other;
    }
    for (const std::int64_t v : first_met) {
      const Occurrences& c = table.find(v)->second;
      out.insert(out.end(), std::max(c.self, c.other), v);
    }
    return out;
  }
  out.assign(left.begin(), left.end());
  absl::flat_hash_set<std::int64_t> seen;
  seen.reserve(cap);
  seen.insert(left.begin(), left.end());
  for (const std::int64_t v : right)
    if (seen.insert(v).second) out.push_back(v);
  return out;
}

std::optional<std::vector<std::int64_t>> label_run_ns_values(std::span<const IndexLabel> labels, bool datetime) {
  if (labels.empty()) return std::nullopt;
  const IndexLabelKind want = datetime ? IndexLabelKind::Datetime64 : IndexLabelKind::Timedelta64;
  if (!labels.front().is(want)) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(want)) return std::nullopt;
    out.push_back(datetime ? l.as_datetime_ns() : l.as_timedelta_ns());
  }
  return out;
}

std::optional<LabelName> index_shared_name(const Index& a, const Index& b) {
  if (a.name() && b.name() && label_name_eq(*a.name(), *b.name())) return label_name_clone(*a.name());
  return std::nullopt;
}

Index index_union(const Index& self, const Index& other) {
  Index out = [&]() -> Index {
    if (const SharedI64 a = index_int64_values(self))
      if (const SharedI64 b = index_int64_values(other)) return index_from_int64_vec(int64_union_values(*a, *b));
    const std::span<const IndexLabel> left = index_values_slice(self);
    const std::span<const IndexLabel> right = index_values_slice(other);
    for (const bool datetime : {true, false}) {
      std::optional<std::vector<std::int64_t>> a = label_run_ns_values(left, datetime);
      if (!a) continue;
      std::optional<std::vector<std::int64_t>> b = label_run_ns_values(right, datetime);
      if (!b) continue;
      std::vector<std::int64_t> values = int64_union_values(*a, *b);
      return datetime ? index_from_datetime_ns(std::move(values)) : index_from_timedelta_ns(std::move(values));
    }
    const bool other_unique = is_unit_or_affine(other.labels()) || !index_has_duplicates(other);
    return index_new(union_labels(left, right, other_unique));
  }();
  out.set_name(index_shared_name(self, other));
  out.set_tz(combined_tz(self, other));
  return out;
}

std::optional<std::vector<std::int64_t>> sorted_int64_merge(const Index& self, const Index& other, bool difference) {
  if (!strictly_increasing_int64(self) || !strictly_increasing_int64(other)) return std::nullopt;
  const SharedI64 a = index_int64_values(self);
  if (!a) return std::nullopt;
  const SharedI64 b = index_int64_values(other);
  if (!b) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(std::min(a->size(), b->size()));
  merge_walk<std::int64_t>(
      *a, *b, difference, [](std::int64_t x, std::int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); },
      [&](std::int64_t v) { out.push_back(v); });
  return out;
}

std::optional<LabelVec> sorted_label_merge(const Index& self, const Index& other, bool difference) {
  if (!strictly_increasing_any(self) || !strictly_increasing_any(other)) return std::nullopt;
  const std::span<const IndexLabel> a = index_values_slice(self);
  const std::span<const IndexLabel> b = index_values_slice(other);
  LabelVec out;
  out.reserve(std::min(a.size(), b.size()));
  merge_walk<IndexLabel>(a, b, difference, label_cmp, [&](const IndexLabel& l) { out.push_back(l); });
  return out;
}

std::vector<std::int64_t> int64_filter_distinct(std::span<const std::int64_t> left,
                                                std::span<const std::int64_t> right, bool keep) {
  std::vector<std::int64_t> out;
  if (left.empty() || (right.empty() && keep)) return out;
  const auto filter = [&](const auto& member) {
    return with_value_set(left, false, [&](auto& seen) {
      for (const std::int64_t v : left)
        if (member(v) == keep && seen.insert(v)) out.push_back(v);
      return 0;
    });
  };
  if (right.empty()) {
    filter([](std::int64_t) { return false; });
  } else {
    with_value_set(right, true, [&](const auto& members) {
      return filter([&](std::int64_t v) { return members.contains(v); });
    });
  }
  return out;
}

Index index_intersection(const Index& self, const Index& other) {
  Index out = filter_by_other(self, other, false);
  out.set_name(index_shared_name(self, other));
  out.set_tz(combined_tz(self, other));
  return out;
}

Index index_difference(const Index& self, const Index& other) {
  return index_inherit_metadata(self, filter_by_other(self, other, true));
}

Index index_symmetric_difference(const Index& self, const Index& other) {
  Index out = [&]() -> Index {
    if (const SharedI64 a = index_int64_values(self))
      if (const SharedI64 b = index_int64_values(other)) {
        std::vector<std::int64_t> values = int64_filter_distinct(*a, *b, false);
        const std::vector<std::int64_t> tail = int64_filter_distinct(*b, *a, false);
        values.insert(values.end(), tail.begin(), tail.end());
        return index_from_int64_vec(std::move(values));
      }
    const std::span<const IndexLabel> left = index_values_slice(self);
    const std::span<const IndexLabel> right = index_values_slice(other);
    for (const bool datetime : {true, false}) {
      std::optional<std::vector<std::int64_t>> a = label_run_ns_values(left, datetime);
      if (!a) continue;
      std::optional<std::vector<std::int64_t>> b = label_run_ns_values(right, datetime);
      if (!b) continue;
      std::vector<std::int64_t> values = int64_filter_distinct(*a, *b, false);
      const std::vector<std::int64_t> tail = int64_filter_distinct(*b, *a, false);
      values.insert(values.end(), tail.begin(), tail.end());
      return datetime ? index_from_datetime_ns(std::move(values)) : index_from_timedelta_ns(std::move(values));
    }
    LabelVec labels;
    if (all_utf8(left) && all_utf8(right)) {
      // Inserting a kept text into the other side's set also skips its repeats.
      absl::flat_hash_set<std::string_view> self_texts;
      absl::flat_hash_set<std::string_view> other_texts;
      self_texts.reserve(left.size());
      other_texts.reserve(right.size());
      for (const IndexLabel& l : left) self_texts.insert(l.as_utf8());
      for (const IndexLabel& r : right) other_texts.insert(r.as_utf8());
      for (const IndexLabel& l : left)
        if (other_texts.insert(l.as_utf8()).second) labels.push_back(l);
      for (const IndexLabel& r : right)
        if (self_texts.insert(r.as_utf8()).second) labels.push_back(r);
      return index_new(std::move(labels));
    }
    LabelRefSet in_self;
    LabelRefSet in_other;
    in_self.reserve(left.size());
    in_other.reserve(right.size());
    for (const IndexLabel& l : left) in_self.insert(&l);
    for (const IndexLabel& r : right) in_other.insert(&r);
    LabelRefSet seen;
    for (const IndexLabel& l : left)
      if (!in_other.contains(&l) && seen.insert(&l).second) labels.push_back(l);
    for (const IndexLabel& r : right)
      if (!in_self.contains(&r) && seen.insert(&r).second) labels.push_back(r);
    return index_new(std::move(labels));
  }();
  out.set_name(index_shared_name(self, other));
  out.set_tz(combined_tz(self, other));
  return out;
}

}  // namespace qv::index
