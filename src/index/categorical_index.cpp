#include "index/categorical_index.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <algorithm>

#include "index/index_errors.h"
#include "index/index_views.h"

namespace qv::index {

namespace {

using types::index_label_debug_fmt;
using types::label_eq;
using types::label_is_missing;
using types::NullKind;

using RefPositionMap = absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq>;
using RefSet = absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq>;

IndexLabel missing_replacement() { return IndexLabel::null(NullKind::NaN); }

// Each distinct category to its first position. Borrows the categories.
RefPositionMap category_positions(const LabelVec& categories) {
  RefPositionMap map;
  map.reserve(categories.size());
  for (std::uint64_t i = 0; i < categories.size(); ++i) map.try_emplace(&categories[i], i);
  return map;
}

std::optional<std::vector<std::uint64_t>> compute_codes(const LabelVec& values, const LabelVec& categories) {
  if (values.empty()) return std::vector<std::uint64_t>{};
  const RefPositionMap map = category_positions(categories);
  if (map.empty()) return std::nullopt;
  std::vector<std::uint64_t> codes;
  codes.reserve(values.size());
  for (const IndexLabel& v : values) {
    const auto it = map.find(&v);
    if (it == map.end()) return std::nullopt;
    codes.push_back(it->second);
  }
  return codes;
}

class Bitset {
 public:
  explicit Bitset(std::uint64_t bits) : words_((bits + 63) / 64, 0) {}
  bool test(std::uint64_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void set(std::uint64_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  // Sets the bit; true when it was clear.
  bool insert(std::uint64_t i) {
    const bool fresh = !test(i);
    set(i);
    return fresh;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// 8 x n < k without overflow: the categories outnumber the values so much that hashing
// the values beats a bitset over the categories.
bool hash_values_directly(std::uint64_t n, std::uint64_t k) { return static_cast<unsigned __int128>(n) * 8 < k; }

CategoricalIndex rebuild(const CategoricalIndex& record, LabelVec values) {
  return categorical_index_new(std::move(values), record.categories, record.ordered, record.name);
}

// Positions in visiting order: forward for First and Neither, backward for Last.
template <class F>
void visit_in_keep_order(std::uint64_t n, DuplicateKeep keep, F&& f) {
  if (keep == DuplicateKeep::Last) {
    for (std::uint64_t i = n; i-- > 0;) f(i);
  } else {
    for (std::uint64_t i = 0; i < n; ++i) f(i);
  }
}

// The code bitset path; none when a code is not below k (an inconsistent record).
std::optional<DuplicateMask> codes_duplicated(std::span<const std::uint64_t> codes, std::uint64_t k,
                                              DuplicateKeep keep) {
  for (const std::uint64_t c : codes)
    if (c >= k) return std::nullopt;
  DuplicateMask mask(codes.size(), 0);
  if (keep == DuplicateKeep::Neither) {
    Bitset seen(k);
    Bitset repeated(k);
    for (const std::uint64_t c : codes)
      if (!seen.insert(c)) repeated.set(c);
    for (std::size_t i = 0; i < codes.size(); ++i) mask[i] = repeated.test(codes[i]) ? 1 : 0;
    return mask;
  }
  Bitset seen(k);
  visit_in_keep_order(codes.size(), keep, [&](std::uint64_t i) { mask[i] = seen.insert(codes[i]) ? 0 : 1; });
  return mask;
}

// Per value, the position of its category, or -1.
std::vector<std::int64_t> lookup_positions(const CategoricalIndex& record) {
  const RefPositionMap map = category_positions(record.categories);
  std::vector<std::int64_t> out;
  out.reserve(record.values.size());
  for (const IndexLabel& v : record.values) {
    const auto it = map.find(&v);
    out.push_back(it == map.end() ? -1 : static_cast<std::int64_t>(it->second));
  }
  return out;
}

DuplicateMask categorical_index_duplicated_by_lookup(const CategoricalIndex& record, DuplicateKeep keep) {
  const std::vector<std::int64_t> positions = lookup_positions(record);
  const std::uint64_t n = record.values.size();
  const std::uint64_t k = record.categories.size();
  DuplicateMask mask(n, 0);
  if (keep == DuplicateKeep::Neither) {
    Bitset seen(k);
    Bitset repeated(k);
    RefSet seen_labels;
    RefSet repeated_labels;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (positions[i] >= 0) {
        if (!seen.insert(static_cast<std::uint64_t>(positions[i]))) repeated.set(static_cast<std::uint64_t>(positions[i]));
      } else if (!seen_labels.insert(&record.values[i]).second) {
        repeated_labels.insert(&record.values[i]);
      }
    }
    for (std::uint64_t i = 0; i < n; ++i)
      mask[i] = (positions[i] >= 0 ? repeated.test(static_cast<std::uint64_t>(positions[i]))
                                   : repeated_labels.contains(&record.values[i]))
                    ? 1
                    : 0;
    return mask;
  }
  Bitset seen(k);
  RefSet seen_labels;
  visit_in_keep_order(n, keep, [&](std::uint64_t i) {
    const bool fresh = positions[i] >= 0 ? seen.insert(static_cast<std::uint64_t>(positions[i]))
                                         : seen_labels.insert(&record.values[i]).second;
    mask[i] = fresh ? 0 : 1;
  });
  return mask;
}

CategoricalIndex categorical_index_unique_by_lookup(const CategoricalIndex& record) {
  const std::vector<std::int64_t> positions = lookup_positions(record);
  const std::uint64_t n = record.values.size();
  Bitset seen(record.categories.size());
  RefSet seen_labels;
  LabelVec kept;
  kept.reserve(std::min<std::uint64_t>(n, record.categories.size()));
  for (std::uint64_t i = 0; i < n; ++i) {
    const bool fresh = positions[i] >= 0 ? seen.insert(static_cast<std::uint64_t>(positions[i]))
                                         : seen_labels.insert(&record.values[i]).second;
    if (fresh) kept.push_back(record.values[i]);
  }
  return rebuild(record, std::move(kept));
}

std::uint64_t categorical_index_nunique_by_lookup(const CategoricalIndex& record) {
  const std::vector<std::int64_t> positions = lookup_positions(record);
  Bitset seen(record.categories.size());
  RefSet seen_labels;
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    const bool fresh = positions[i] >= 0 ? seen.insert(static_cast<std::uint64_t>(positions[i]))
                                         : seen_labels.insert(&record.values[i]).second;
    count += fresh ? 1 : 0;
  }
  return count;
}

// The replacement of missing values: a NaN null for a missing fill, else the fill when
// some category equals it.
IndexLabel check_category_replacement(const LabelVec& categories, const IndexLabel& value, const char* operation) {
  if (label_is_missing(value)) return missing_replacement();
  for (const IndexLabel& c : categories)
    if (label_eq(c, value)) return value;
  throw IndexEngineError::invalid_argument(
      fmt::format("{}: replacement {} is not a category", operation, index_label_debug_fmt(value)));
}

}  // namespace

CategoricalIndex categorical_index_new(LabelVec values, LabelVec categories, bool ordered,
                                       std::optional<LabelName> name) {
  CategoricalIndex out;
  out.codes = compute_codes(values, categories);
  out.values = std::move(values);
  out.categories = std::move(categories);
  out.name = std::move(name);
  out.ordered = ordered;
  return out;
}

CategoricalIndex categorical_index_copy(const CategoricalIndex& record) { return categorical_record_clone(record); }

CategoricalIndex categorical_index_as_ordered(const CategoricalIndex& record) {
  CategoricalIndex out = categorical_record_clone(record);
  out.ordered = true;
  return out;
}

CategoricalIndex categorical_index_as_unordered(const CategoricalIndex& record) {
  CategoricalIndex out = categorical_record_clone(record);
  out.ordered = false;
  return out;
}

CategoricalIndex categorical_index_set_categories(const CategoricalIndex& record, LabelVec categories,
                                                  bool ordered) {
  RefSet set;
  set.reserve(categories.size());
  for (const IndexLabel& c : categories) set.insert(&c);
  LabelVec mapped;
  mapped.reserve(record.values.size());
  for (const IndexLabel& v : record.values) mapped.push_back(set.contains(&v) ? v : missing_replacement());
  return categorical_index_new(std::move(mapped), std::move(categories), ordered, record.name);
}

CategoricalIndex categorical_index_remove_categories(const CategoricalIndex& record,
                                                     std::span<const IndexLabel> removals) {
  RefSet current;
  current.reserve(record.categories.size());
  for (const IndexLabel& c : record.categories) current.insert(&c);
  for (const IndexLabel& r : removals)
    if (!current.contains(&r))
      throw IndexEngineError::invalid_argument(
          fmt::format("remove_categories: {} is not a category", index_label_debug_fmt(r)));
  RefSet removed;
  removed.reserve(removals.size());
  for (const IndexLabel& r : removals) removed.insert(&r);
  LabelVec kept;
  for (const IndexLabel& c : record.categories)
    if (!removed.contains(&c)) kept.push_back(c);
  return categorical_index_set_categories(record, std::move(kept), record.ordered);
}

CategoricalIndex categorical_index_remove_unused_categories(const CategoricalIndex& record) {
  RefSet used;
  used.reserve(record.values.size());
  for (const IndexLabel& v : record.values) used.insert(&v);
  LabelVec kept;
  for (const IndexLabel& c : record.categories)
    if (used.contains(&c)) kept.push_back(c);
  return categorical_index_new(record.values, std::move(kept), record.ordered, record.name);
}

CategoricalIndex categorical_index_take(const CategoricalIndex& record, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = record.values.size();
  for (const std::uint64_t p : positions)
    if (p >= n) throw IndexEngineError::out_of_bounds(p, n);
  LabelVec taken;
  taken.reserve(positions.size());
  for (const std::uint64_t p : positions) taken.push_back(record.values[p]);
  return rebuild(record, std::move(taken));
}

CategoricalIndex categorical_index_repeat(const CategoricalIndex& record, std::uint64_t repeats) {
  std::uint64_t total = 0;
  // A count no memory can hold is the caller's MemoryError, not a broken invariant.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(record.values.size()), repeats, &total))
    throw qv::Error(ErrorCategory::MemoryError, "index repeat output length overflow");
  check_index_output_size(total, sizeof(IndexLabel));
  LabelVec out;
  out.reserve(total);
  for (const IndexLabel& v : record.values)
    for (std::uint64_t r = 0; r < repeats; ++r) out.push_back(v);
  return rebuild(record, std::move(out));
}

CategoricalIndex categorical_index_dropna(const CategoricalIndex& record) {
  LabelVec kept;
  kept.reserve(record.values.size());
  for (const IndexLabel& v : record.values)
    if (!label_is_missing(v)) kept.push_back(v);
  return rebuild(record, std::move(kept));
}

CategoricalIndex categorical_index_fillna(const CategoricalIndex& record, const IndexLabel& value) {
  if (std::none_of(record.values.begin(), record.values.end(), [](const IndexLabel& v) { return label_is_missing(v); }))
    return categorical_index_copy(record);
  const IndexLabel replacement = check_category_replacement(record.categories, value, "fillna");
  LabelVec filled;
  filled.reserve(record.values.size());
  for (const IndexLabel& v : record.values) filled.push_back(label_is_missing(v) ? replacement : v);
  return rebuild(record, std::move(filled));
}

std::vector<std::uint8_t> categorical_index_isna(const CategoricalIndex& record) {
  std::vector<std::uint8_t> out(record.values.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = label_is_missing(record.values[i]) ? 1 : 0;
  return out;
}

std::vector<std::uint8_t> categorical_index_notna(const CategoricalIndex& record) {
  std::vector<std::uint8_t> out(record.values.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = label_is_missing(record.values[i]) ? 0 : 1;
  return out;
}

bool categorical_index_equals(const CategoricalIndex& a, const CategoricalIndex& b) {
  const auto same = [](const LabelVec& x, const LabelVec& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), label_eq);
  };
  return a.ordered == b.ordered && same(a.values, b.values) && same(a.categories, b.categories);
}

DuplicateMask label_slice_duplicated(std::span<const IndexLabel> labels, DuplicateKeep keep) {
  DuplicateMask mask(labels.size(), 0);
  if (keep == DuplicateKeep::Neither) {
    absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq> counts;
    counts.reserve(labels.size());
    for (const IndexLabel& l : labels) ++counts[&l];
    for (std::size_t i = 0; i < labels.size(); ++i) mask[i] = counts.find(&labels[i])->second > 1 ? 1 : 0;
    return mask;
  }
  RefSet seen;
  seen.reserve(labels.size());
  visit_in_keep_order(labels.size(), keep, [&](std::uint64_t i) { mask[i] = seen.insert(&labels[i]).second ? 0 : 1; });
  return mask;
}

DuplicateMask categorical_index_duplicated(const CategoricalIndex& record, DuplicateKeep keep) {
  const std::uint64_t n = record.values.size();
  const std::uint64_t k = record.categories.size();
  if (hash_values_directly(n, k)) return label_slice_duplicated(record.values, keep);
  if (record.codes && record.codes->size() == n)
    if (auto mask = codes_duplicated(*record.codes, k, keep)) return std::move(*mask);
  return categorical_index_duplicated_by_lookup(record, keep);
}

CategoricalIndex categorical_index_unique(const CategoricalIndex& record) {
  const std::uint64_t n = record.values.size();
  const std::uint64_t k = record.categories.size();
  if (hash_values_directly(n, k)) {
    RefSet seen;
    seen.reserve(n);
    LabelVec kept;
    for (const IndexLabel& v : record.values)
      if (seen.insert(&v).second) kept.push_back(v);
    return rebuild(record, std::move(kept));
  }
  if (record.codes && record.codes->size() == n &&
      std::all_of(record.codes->begin(), record.codes->end(), [k](std::uint64_t c) { return c < k; })) {
    Bitset seen(k);
    CategoricalIndex out;
    out.codes.emplace();
    for (const std::uint64_t c : *record.codes) {
      if (!seen.insert(c)) continue;
      out.values.push_back(record.categories[c]);
      out.codes->push_back(c);
    }
    out.categories = record.categories;
    out.name = record.name;
    out.ordered = record.ordered;
    return out;
  }
  return categorical_index_unique_by_lookup(record);
}

std::uint64_t categorical_index_nunique(const CategoricalIndex& record) {
  const std::uint64_t n = record.values.size();
  const std::uint64_t k = record.categories.size();
  if (n == 0) return 0;
  std::uint64_t count = 0;
  if (n == 1) {
    count = 1;
  } else if (!record.codes) {
    if (hash_values_directly(n, k)) {
      RefSet seen;
      seen.reserve(n);
      for (const IndexLabel& v : record.values) seen.insert(&v);
      count = seen.size();
    } else {
      count = categorical_index_nunique_by_lookup(record);
    }
  } else if (record.codes->size() == n &&
             std::all_of(record.codes->begin(), record.codes->end(), [k](std::uint64_t c) { return c < k; })) {
    Bitset seen(k);
    for (const std::uint64_t c : *record.codes) count += seen.insert(c) ? 1 : 0;
  } else {
    count = categorical_index_nunique_by_lookup(record);
  }
  // Missing values are not counted, however many distinct missing labels there were.
  if (std::any_of(record.values.begin(), record.values.end(), [](const IndexLabel& v) { return label_is_missing(v); }))
    count = count > 0 ? count - 1 : 0;
  return count;
}

std::vector<std::int64_t> categorical_value_codes(const CategoricalIndex& record) {
  if (record.codes) {
    std::vector<std::int64_t> out;
    out.reserve(record.codes->size());
    for (const std::uint64_t c : *record.codes) out.push_back(static_cast<std::int64_t>(c));
    return out;
  }
  return lookup_positions(record);
}

}  // namespace qv::index
