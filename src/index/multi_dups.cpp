#include "index/multi_dups.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/multi_keys.h"
#include "index/multi_lookup.h"
#include "types/error.h"

namespace qv::index {

namespace {

// Duplicate mask over the cells of a two-level code table: no hashing.
DuplicateMask mask_by_cells(const PairCodeTable& table, std::uint64_t h, DuplicateKeep keep) {
  DuplicateMask mask(h, 0);
  if (keep == DuplicateKeep::Neither) {
    std::vector<std::uint64_t> counts(table.cells, 0);
    for (std::uint64_t r = 0; r < h; ++r) ++counts[table.cell(r)];
    for (std::uint64_t r = 0; r < h; ++r) mask[r] = counts[table.cell(r)] > 1 ? 1 : 0;
    return mask;
  }
  std::vector<std::uint8_t> seen(table.cells, 0);
  const auto visit = [&](std::uint64_t r) {
    std::uint8_t& cell = seen[table.cell(r)];
    mask[r] = cell;
    cell = 1;
  };
  if (keep == DuplicateKeep::First) {
    for (std::uint64_t r = 0; r < h; ++r) visit(r);
  } else {
    for (std::uint64_t r = h; r-- > 0;) visit(r);
  }
  return mask;
}

// The same scans with hashed keys of any kind.
template <class Set, class Map, class KeyOf>
DuplicateMask mask_by_hash(std::uint64_t h, DuplicateKeep keep, const KeyOf& key_of) {
  DuplicateMask mask(h, 0);
  if (keep == DuplicateKeep::Neither) {
    Map counts;
    counts.reserve(h);
    for (std::uint64_t r = 0; r < h; ++r) ++counts[key_of(r)];
    for (std::uint64_t r = 0; r < h; ++r) mask[r] = counts.find(key_of(r))->second > 1 ? 1 : 0;
    return mask;
  }
  Set seen;
  seen.reserve(h);
  if (keep == DuplicateKeep::First) {
    for (std::uint64_t r = 0; r < h; ++r) mask[r] = seen.insert(key_of(r)).second ? 0 : 1;
  } else {
    for (std::uint64_t r = h; r-- > 0;) mask[r] = seen.insert(key_of(r)).second ? 0 : 1;
  }
  return mask;
}

bool has_rows(const MultiIndex& mi) { return !mi.levels.empty() && multiindex_height(mi) != 0; }

bool same_names(const MultiIndex& a, const MultiIndex& b) {
  if (a.names.size() != b.names.size()) return false;
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    const auto& x = a.names[i];
    const auto& y = b.names[i];
    if (x.has_value() != y.has_value()) return false;
    if (x && !label_name_eq(*x, *y)) return false;
  }
  return true;
}

}  // namespace

DuplicateMask multiindex_duplicated(const MultiIndex& mi, DuplicateKeep keep) {
  if (!has_rows(mi)) return {};
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  if (auto table = multiindex_pair_code_table(mi)) return mask_by_cells(*table, h, keep);
  if (auto keys = multiindex_row_keys(mi.levels)) {
    return mask_by_hash<absl::flat_hash_set<std::uint64_t>, absl::flat_hash_map<std::uint64_t, std::uint64_t>>(
        h, keep, [&](std::uint64_t r) { return (*keys)[r]; });
  }
  return mask_by_hash<RowRefSet, RowRefMap<std::uint64_t>>(h, keep,
                                                           [&](std::uint64_t r) { return RowRef(mi.levels, r); });
}

MultiIndex multiindex_drop_duplicates(const MultiIndex& mi, DuplicateKeep keep) {
  multiindex_check_levels(mi);
  std::vector<std::uint64_t> kept;
  const auto table = has_rows(mi) ? multiindex_pair_code_table(mi) : std::nullopt;
  if (keep == DuplicateKeep::First && table) {
    const std::uint64_t h = multiindex_height(mi);
    std::vector<std::uint8_t> seen(table->cells, 0);
    for (std::uint64_t r = 0; r < h; ++r) {
      std::uint8_t& cell = seen[table->cell(r)];
      if (cell == 0) kept.push_back(r);
      cell = 1;
    }
  } else {
    const DuplicateMask mask = multiindex_duplicated(mi, keep);
    for (std::uint64_t r = 0; r < mask.size(); ++r) {
      if (mask[r] == 0) kept.push_back(r);
    }
  }
  return multiindex_select_rows(mi, kept);
}

std::uint64_t multiindex_nunique(const MultiIndex& mi) {
  if (!has_rows(mi)) return 0;
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  if (auto table = multiindex_pair_code_table(mi)) {
    std::vector<std::uint8_t> seen(table->cells, 0);
    std::uint64_t marked = 0;
    for (std::uint64_t r = 0; r < h; ++r) {
      std::uint8_t& cell = seen[table->cell(r)];
      marked += cell == 0 ? 1 : 0;
      cell = 1;
    }
    return marked;
  }
  if (auto keys = multiindex_row_keys(mi.levels)) {
    absl::flat_hash_set<std::uint64_t> seen(keys->begin(), keys->end());
    return seen.size();
  }
  RowRefSet seen;
  seen.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) seen.insert(RowRef(mi.levels, r));
  return seen.size();
}

std::pair<std::vector<std::int64_t>, MultiIndex> multiindex_factorize(const MultiIndex& mi) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  std::vector<std::int64_t> codes(h);
  std::vector<std::uint64_t> firsts;
  RowRefMap<std::int64_t> map;
  map.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    auto [it, inserted] = map.try_emplace(RowRef(mi.levels, r), static_cast<std::int64_t>(firsts.size()));
    if (inserted) firsts.push_back(r);
    codes[r] = it->second;
  }
  MultiIndex uniques = multiindex_new(gather_levels(mi.levels, firsts), mi.names);
  return {std::move(codes), std::move(uniques)};
}

MultiIndex multiindex_drop(const MultiIndex& mi, std::span<const RowTuple> tuples) {
  // Shapes first, so a malformed tuple is reported even after an absent one.
  for (const RowTuple& t : tuples) {
    if (t.empty()) throw IndexEngineError::invalid_argument("MultiIndex key must contain at least one level");
    if (t.size() != mi.levels.size())
      throw IndexEngineError::invalid_argument(
          fmt::format("wrong tuple arity: expected {}{}, got {}", "", mi.levels.size(), t.size()));
  }
  multiindex_check_levels(mi);
  RowRefSet wanted;
  wanted.reserve(tuples.size());
  for (const RowTuple& t : tuples) wanted.insert(RowRef(std::span<const IndexLabel>(t)));

  const std::uint64_t h = multiindex_height(mi);
  RowRefSet found;
  std::vector<std::uint64_t> kept;
  kept.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    const auto it = wanted.find(RowRef(mi.levels, r));
    if (it == wanted.end()) {
      kept.push_back(r);
    } else {
      found.insert(*it);
    }
  }
  for (const RowTuple& t : tuples) {
    if (!found.contains(RowRef(std::span<const IndexLabel>(t))))
      throw IndexEngineError::invalid_argument(fmt::format("tuple key not found: {}", key_debug_text(t)));
  }
  return multiindex_select_rows(mi, kept);
}

bool multiindex_identical(const MultiIndex& self, const MultiIndex& other) {
  if (self.levels.size() != other.levels.size()) return false;
  for (std::size_t i = 0; i < self.levels.size(); ++i) {
    const LabelVec& a = self.levels[i];
    const LabelVec& b = other.levels[i];
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
      if (!types::label_eq(a[r], b[r])) return false;
    }
  }
  return same_names(self, other);
}

bool multiindex_equal_levels(const MultiIndex& self, const MultiIndex& other) {
  const std::vector<Index> a = multiindex_levels(self);
  const std::vector<Index> b = multiindex_levels(other);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!index_equals(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace qv::index
