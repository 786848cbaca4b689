#include "index/multi_edit.h"

#include <fmt/format.h>

#include <algorithm>

#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

using types::label_is_missing;

// The names with exactly one entry per level.
LevelNames names_per_level(const MultiIndex& mi) {
  LevelNames names = mi.names;
  names.resize(mi.levels.size());
  return names;
}

// Rebuilds level i from codes into `target`; -1 takes the level's first missing label.
LabelVec relabel_level(const Levels& levels, std::uint64_t i, std::span<const std::int64_t> codes,
                       std::span<const IndexLabel> target) {
  LabelVec out;
  out.reserve(codes.size());
  std::optional<IndexLabel> missing;
  for (const std::int64_t c : codes) {
    if (c == -1) {
      if (!missing) missing = level_missing_label(levels, i);
      out.push_back(*missing);
      continue;
    }
    if (c < -1) throw IndexEngineError::invalid_argument(fmt::format("negative code {} at level {}", c, i));
    const auto code = static_cast<std::uint64_t>(c);
    if (code >= target.size()) throw IndexEngineError::out_of_bounds(code, target.size());
    out.push_back(target[code]);
  }
  return out;
}

std::vector<std::uint64_t> kept_rows(const MultiIndex& mi, bool drop_when_all_missing) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  std::vector<std::uint64_t> kept;
  kept.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    bool keep = !drop_when_all_missing;
    for (const LabelVec& level : mi.levels) {
      const bool missing = label_is_missing(level[r]);
      // any: the first missing label drops the row; all: the first present one keeps it.
      if (!drop_when_all_missing && missing) {
        keep = false;
        break;
      }
      if (drop_when_all_missing && !missing) {
        keep = true;
        break;
      }
    }
    if (keep) kept.push_back(r);
  }
  return kept;
}

}  // namespace

// ---- level edits ----

LevelsAfterDrop multiindex_droplevel(const MultiIndex& mi, std::uint64_t k) {
  const std::uint64_t n = mi.levels.size();
  if (k >= n || n < 2) throw IndexEngineError::out_of_bounds(k, n);
  Levels levels = mi.levels;
  LevelNames names = names_per_level(mi);
  levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(k));
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(k));
  if (levels.size() >= 2) return LevelsAfterDrop{multiindex_new(std::move(levels), std::move(names))};
  Index flat = index_new(std::move(levels[0]));
  if (names[0]) flat.set_name(std::move(names[0]));
  return LevelsAfterDrop{std::move(flat)};
}

MultiIndex multiindex_reorder_levels(const MultiIndex& mi, std::span<const std::uint64_t> order) {
  const std::uint64_t n = mi.levels.size();
  if (order.size() != n)
    throw IndexEngineError::length_mismatch(n, order.size(), "reorder_levels: order length must match nlevels");
  std::vector<std::uint8_t> seen(n, 0);
  for (const std::uint64_t p : order) {
    if (p >= n) throw IndexEngineError::out_of_bounds(p, n);
    if (seen[p] != 0)
      throw IndexEngineError::length_mismatch(n, n, fmt::format("reorder_levels: duplicate level index {}", p));
    seen[p] = 1;
  }
  const LevelNames names = names_per_level(mi);
  Levels out_levels;
  LevelNames out_names;
  out_levels.reserve(n);
  out_names.reserve(n);
  for (const std::uint64_t p : order) {
    out_levels.push_back(mi.levels[p]);
    out_names.push_back(names[p]);
  }
  return multiindex_new(std::move(out_levels), std::move(out_names));
}

MultiIndex multiindex_swaplevel(const MultiIndex& mi, std::uint64_t i, std::uint64_t j) {
  const std::uint64_t n = mi.levels.size();
  if (i >= n || j >= n) throw IndexEngineError::out_of_bounds(std::max(i, j), n);
  Levels levels = mi.levels;
  LevelNames names = names_per_level(mi);
  std::swap(levels[i], levels[j]);
  std::swap(names[i], names[j]);
  return multiindex_new(std::move(levels), std::move(names));
}

MultiIndex multiindex_set_levels(const MultiIndex& mi, std::vector<LabelVec> values) {
  const std::uint64_t n = mi.levels.size();
  if (values.size() != n) throw IndexEngineError::length_mismatch(n, values.size(), "set_levels level count mismatch");
  Levels levels;
  levels.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::vector<std::int64_t> codes = level_values(mi.levels[i]).codes;
    levels.push_back(relabel_level(mi.levels, i, codes, values[i]));
  }
  return multiindex_new(std::move(levels), mi.names);
}

MultiIndex multiindex_set_codes(const MultiIndex& mi, std::span<const std::vector<std::int64_t>> codes) {
  const std::uint64_t n = mi.levels.size();
  if (codes.size() != n) throw IndexEngineError::length_mismatch(n, codes.size(), "set_codes level count mismatch");
  const std::uint64_t h = multiindex_height(mi);
  Levels levels;
  levels.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Checked when the level is reached, so a bad code of an earlier level wins.
    if (codes[i].size() != h)
      throw IndexEngineError::length_mismatch(h, codes[i].size(), fmt::format("set_codes level {} length mismatch", i));
    const LabelVec target = level_values(mi.levels[i]).values;
    levels.push_back(relabel_level(mi.levels, i, codes[i], target));
  }
  return multiindex_new(std::move(levels), mi.names);
}

IndexLabel level_missing_label(const Levels& levels, std::uint64_t i) {
  QV_CHECK(i < levels.size(), "level_missing_label level exists");
  for (const IndexLabel& l : levels[i]) {
    if (label_is_missing(l)) return l;
  }
  return IndexLabel::datetime64(types::kNaT);
}

// ---- row edits ----

MultiIndex multiindex_insert(const MultiIndex& mi, std::uint64_t loc, RowTuple item) {
  if (mi.levels.empty()) {
    if (loc != 0) throw IndexEngineError::out_of_bounds(loc, 0);
    std::vector<RowTuple> one;
    one.push_back(std::move(item));
    return multiindex_from_tuples(std::move(one));
  }
  const std::uint64_t h = multiindex_height(mi);
  if (loc > h) throw IndexEngineError::out_of_bounds(loc, h);
  if (item.size() != mi.levels.size())
    throw IndexEngineError::length_mismatch(mi.levels.size(), item.size(), "insert tuple arity mismatch");
  multiindex_check_levels(mi);
  Levels levels;
  levels.reserve(mi.levels.size());
  for (std::size_t i = 0; i < mi.levels.size(); ++i) {
    const LabelVec& src = mi.levels[i];
    LabelVec level;
    level.reserve(h + 1);
    level.insert(level.end(), src.begin(), src.begin() + static_cast<std::ptrdiff_t>(loc));
    level.push_back(std::move(item[i]));
    level.insert(level.end(), src.begin() + static_cast<std::ptrdiff_t>(loc), src.end());
    levels.push_back(std::move(level));
  }
  return multiindex_new(std::move(levels), mi.names);
}

MultiIndex multiindex_append(const MultiIndex& mi, const MultiIndex& other) {
  if (mi.levels.size() != other.levels.size())
    throw IndexEngineError::length_mismatch(mi.levels.size(), other.levels.size(), "MultiIndex level count mismatch");
  Levels levels;
  levels.reserve(mi.levels.size());
  for (std::size_t i = 0; i < mi.levels.size(); ++i) {
    LabelVec level;
    level.reserve(mi.levels[i].size() + other.levels[i].size());
    level.insert(level.end(), mi.levels[i].begin(), mi.levels[i].end());
    level.insert(level.end(), other.levels[i].begin(), other.levels[i].end());
    levels.push_back(std::move(level));
  }
  const std::size_t common = std::min(mi.names.size(), other.names.size());
  LevelNames names(common);
  for (std::size_t i = 0; i < common; ++i) {
    const auto& a = mi.names[i];
    const auto& b = other.names[i];
    if (a && b && label_name_eq(*a, *b)) names[i] = a;
  }
  return multiindex_new(std::move(levels), std::move(names));
}

MultiIndex multiindex_delete(const MultiIndex& mi, std::uint64_t loc) {
  const std::uint64_t h = multiindex_height(mi);
  if (loc >= h) throw IndexEngineError::out_of_bounds(loc, h);
  multiindex_check_levels(mi);
  std::vector<std::uint64_t> kept;
  kept.reserve(h - 1);
  for (std::uint64_t r = 0; r < h; ++r) {
    if (r != loc) kept.push_back(r);
  }
  return multiindex_select_rows(mi, kept);
}

MultiIndex multiindex_putmask(const MultiIndex& mi, std::span<const std::uint8_t> mask, RowTuple value) {
  const std::uint64_t h = multiindex_height(mi);
  if (mask.size() != h) throw IndexEngineError::length_mismatch(h, mask.size(), "putmask condition length mismatch");
  if (value.size() != mi.levels.size())
    throw IndexEngineError::length_mismatch(mi.levels.size(), value.size(), "putmask tuple arity mismatch");
  multiindex_check_levels(mi);
  // The rows are rebuilt as tuples: zero rows give a record without levels.
  if (h == 0) return multiindex_from_tuples_named({}, mi.names);
  Levels levels;
  levels.reserve(mi.levels.size());
  for (std::size_t i = 0; i < mi.levels.size(); ++i) {
    LabelVec level;
    level.reserve(h);
    for (std::uint64_t r = 0; r < h; ++r) level.push_back(mask[r] != 0 ? value[i] : mi.levels[i][r]);
    levels.push_back(std::move(level));
  }
  return multiindex_with_names(multiindex_new(std::move(levels), {}), mi.names);
}

MultiIndex multiindex_fillna(const MultiIndex& mi, const IndexLabel& value) {
  Levels levels;
  levels.reserve(mi.levels.size());
  for (const LabelVec& src : mi.levels) {
    LabelVec level;
    level.reserve(src.size());
    for (const IndexLabel& l : src) level.push_back(label_is_missing(l) ? value : l);
    levels.push_back(std::move(level));
  }
  return multiindex_new(std::move(levels), mi.names);
}

MultiIndex multiindex_dropna_any(const MultiIndex& mi) { return multiindex_select_rows(mi, kept_rows(mi, false)); }

MultiIndex multiindex_dropna_all(const MultiIndex& mi) { return multiindex_select_rows(mi, kept_rows(mi, true)); }

}  // namespace qv::index
