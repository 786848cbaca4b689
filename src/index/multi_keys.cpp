#include "index/multi_keys.h"

#include <absl/hash/hash.h>

#include <algorithm>

#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

constexpr std::uint64_t kAnyCount = std::uint64_t{1} << 32;
constexpr const char* kNotUnique = "get_indexer requires a uniquely valued MultiIndex";

// Folds one level's codes into the mixed-radix keys; false once the radix product
// passes 64 bits (while it fits, every key fits too).
bool fold_level(std::vector<std::uint64_t>& keys, std::span<const std::uint32_t> codes, std::uint64_t g,
                std::uint64_t& product) {
  if (__builtin_mul_overflow(product, g, &product)) return false;
  for (std::size_t r = 0; r < keys.size(); ++r) keys[r] = keys[r] * g + codes[r];
  return true;
}

// Per target row: the first position of the equal self row, or -1.
template <class Map, class SelfKey, class TargetKey>
std::vector<std::int64_t> first_positions(Map& map, std::uint64_t self_rows, std::uint64_t target_rows,
                                          const SelfKey& self_key, const TargetKey& target_key) {
  map.reserve(self_rows);
  for (std::uint64_t r = 0; r < self_rows; ++r) map.try_emplace(self_key(r), static_cast<std::int64_t>(r));
  std::vector<std::int64_t> out(target_rows, -1);
  for (std::uint64_t t = 0; t < target_rows; ++t) {
    const auto it = map.find(target_key(t));
    if (it != map.end()) out[t] = it->second;
  }
  return out;
}

// The positions of each key form a chain through `next`, in ascending order.
struct Chain {
  std::uint64_t first;
  std::uint64_t last;
  std::uint64_t count;
};

template <class Map, class SelfKey, class TargetKey>
MultiNonUniqueIndexer all_positions(Map& map, std::uint64_t self_rows, std::uint64_t target_rows,
                                    const SelfKey& self_key, const TargetKey& target_key) {
  constexpr std::uint64_t kEnd = ~std::uint64_t{0};
  std::vector<std::uint64_t> next(self_rows, kEnd);
  map.reserve(self_rows);
  for (std::uint64_t r = 0; r < self_rows; ++r) {
    auto [it, inserted] = map.try_emplace(self_key(r), Chain{r, r, 1});
    if (!inserted) {
      next[it->second.last] = r;
      it->second.last = r;
      ++it->second.count;
    }
  }
  // The output is sized (and checked) before it grows: a few targets that each match
  // many rows can ask for more than memory holds.
  std::vector<const Chain*> found(target_rows, nullptr);
  std::uint64_t total = 0;
  for (std::uint64_t t = 0; t < target_rows; ++t) {
    const auto it = map.find(target_key(t));
    if (it != map.end()) found[t] = &it->second;
    if (__builtin_add_overflow(total, it == map.end() ? 1 : it->second.count, &total))
      check_index_output_size(UINT64_MAX, sizeof(std::int64_t));  // raises MemoryError
  }
  check_index_output_size(total, sizeof(std::int64_t));
  MultiNonUniqueIndexer out;
  out.indexer.reserve(total);
  for (std::uint64_t t = 0; t < target_rows; ++t) {
    const Chain* chain = found[t];
    if (chain == nullptr) {
      out.indexer.push_back(-1);
      out.missing.push_back(t);
      continue;
    }
    for (std::uint64_t p = chain->first; p != kEnd; p = next[p]) out.indexer.push_back(static_cast<std::int64_t>(p));
  }
  return out;
}

}  // namespace

// ---- row tuples ----

std::size_t RowRefHash::operator()(const RowRef& row) const {
  types::LabelHasher h;
  h.feed(row.arity());
  for (std::size_t i = 0; i < row.arity(); ++i) types::label_hash(row[i], h);
  return absl::HashOf(h.state);
}

bool RowRefEq::operator()(const RowRef& a, const RowRef& b) const {
  if (a.arity() != b.arity()) return false;
  for (std::size_t i = 0; i < a.arity(); ++i) {
    if (!types::label_eq(a[i], b[i])) return false;
  }
  return true;
}

// ---- key schemes ----

std::optional<PairCodeTable> multiindex_pair_code_table(const MultiIndex& mi) {
  if (!mi.pair_codes || mi.pair_codes->size() != 2 || mi.levels.empty()) return std::nullopt;
  const std::uint64_t h = multiindex_height(mi);
  const std::vector<std::uint32_t>& c0 = (*mi.pair_codes)[0];
  const std::vector<std::uint32_t>& c1 = (*mi.pair_codes)[1];
  if (h == 0 || c0.size() != h || c1.size() != h) return std::nullopt;
  const std::uint64_t card0 = std::uint64_t{*std::max_element(c0.begin(), c0.end())} + 1;
  const std::uint64_t card1 = std::uint64_t{*std::max_element(c1.begin(), c1.end())} + 1;
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(card0, card1, &cells) || cells > multiindex_pair_cell_limit(h)) return std::nullopt;
  return PairCodeTable{c0, c1, card1, cells};
}

std::optional<std::vector<std::uint64_t>> multiindex_row_keys(const Levels& levels) {
  if (levels.empty()) return std::nullopt;
  check_rectangular(levels);
  std::vector<std::uint64_t> keys(levels[0].size(), 0);
  std::uint64_t product = 1;
  for (const LabelVec& level : levels) {
    const std::span<const IndexLabel> arrays[] = {level};
    auto numbering = number_labels(arrays, kAnyCount);
    if (!numbering || !fold_level(keys, numbering->codes[0], numbering->distinct.size(), product))
      return std::nullopt;
  }
  return keys;
}

std::optional<JointRowKeys> multiindex_joint_row_keys(const Levels& a, const Levels& b) {
  if (a.size() != b.size() || a.empty()) return std::nullopt;
  check_rectangular(a);
  check_rectangular(b);
  JointRowKeys keys{std::vector<std::uint64_t>(a[0].size(), 0), std::vector<std::uint64_t>(b[0].size(), 0)};
  std::uint64_t product_a = 1;
  std::uint64_t product_b = 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::span<const IndexLabel> arrays[] = {a[i], b[i]};
    auto numbering = number_labels(arrays, kAnyCount);
    if (!numbering) return std::nullopt;
    const std::uint64_t g = numbering->distinct.size();
    if (!fold_level(keys.a, numbering->codes[0], g, product_a) || !fold_level(keys.b, numbering->codes[1], g, product_b))
      return std::nullopt;
  }
  return keys;
}

// ---- uniqueness ----

bool multiindex_is_unique(const MultiIndex& mi) {
  const std::uint64_t h = multiindex_height(mi);
  if (mi.levels.empty() || h < 2) return true;
  multiindex_check_levels(mi);
  if (auto table = multiindex_pair_code_table(mi)) {
    std::vector<std::uint8_t> seen(table->cells, 0);
    for (std::uint64_t r = 0; r < h; ++r) {
      std::uint8_t& cell = seen[table->cell(r)];
      if (cell != 0) return false;
      cell = 1;
    }
    return true;
  }
  if (auto keys = multiindex_row_keys(mi.levels)) {
    absl::flat_hash_set<std::uint64_t> seen;
    seen.reserve(h);
    for (const std::uint64_t k : *keys) {
      if (!seen.insert(k).second) return false;
    }
    return true;
  }
  RowRefSet seen;
  seen.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    if (!seen.insert(RowRef(mi.levels, r)).second) return false;
  }
  return true;
}

// ---- lookups ----

namespace {

// The indexer of a self already known to be unique.
std::vector<std::int64_t> unique_indexer(const MultiIndex& self, const MultiIndex& target) {
  multiindex_check_levels(self);
  multiindex_check_levels(target);
  const std::uint64_t sh = multiindex_height(self);
  const std::uint64_t th = multiindex_height(target);
  if (self.levels.size() != target.levels.size()) return std::vector<std::int64_t>(th, -1);
  if (auto keys = multiindex_joint_row_keys(self.levels, target.levels)) {
    absl::flat_hash_map<std::uint64_t, std::int64_t> map;
    return first_positions(
        map, sh, th, [&](std::uint64_t r) { return keys->a[r]; }, [&](std::uint64_t t) { return keys->b[t]; });
  }
  RowRefMap<std::int64_t> map;
  return first_positions(
      map, sh, th, [&](std::uint64_t r) { return RowRef(self.levels, r); },
      [&](std::uint64_t t) { return RowRef(target.levels, t); });
}

}  // namespace

std::vector<std::int64_t> multiindex_get_indexer(const MultiIndex& self, const MultiIndex& target) {
  if (!multiindex_is_unique(self)) throw IndexEngineError::invalid_argument(kNotUnique);
  return unique_indexer(self, target);
}

MultiNonUniqueIndexer multiindex_get_indexer_non_unique(const MultiIndex& self, const MultiIndex& target) {
  multiindex_check_levels(self);
  multiindex_check_levels(target);
  const std::uint64_t sh = multiindex_height(self);
  const std::uint64_t th = multiindex_height(target);
  if (self.levels.size() != target.levels.size()) {
    MultiNonUniqueIndexer out;
    out.indexer.assign(th, -1);
    out.missing.resize(th);
    for (std::uint64_t t = 0; t < th; ++t) out.missing[t] = t;
    return out;
  }
  if (auto keys = multiindex_joint_row_keys(self.levels, target.levels)) {
    absl::flat_hash_map<std::uint64_t, Chain> map;
    return all_positions(
        map, sh, th, [&](std::uint64_t r) { return keys->a[r]; }, [&](std::uint64_t t) { return keys->b[t]; });
  }
  RowRefMap<Chain> map;
  return all_positions(
      map, sh, th, [&](std::uint64_t r) { return RowRef(self.levels, r); },
      [&](std::uint64_t t) { return RowRef(target.levels, t); });
}

std::vector<std::int64_t> multiindex_get_indexer_for(const MultiIndex& self, const MultiIndex& target) {
  if (multiindex_is_unique(self)) return unique_indexer(self, target);
  return multiindex_get_indexer_non_unique(self, target).indexer;
}

std::pair<MultiIndex, std::vector<std::int64_t>> multiindex_reindex(const MultiIndex& self,
                                                                    const MultiIndex& target) {
  std::vector<std::int64_t> indexer = multiindex_get_indexer(self, target);
  return {multiindex_clone(target), std::move(indexer)};
}

}  // namespace qv::index
