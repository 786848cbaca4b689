#include "index/multi_lookup.h"

#include <fmt/format.h>

#include <algorithm>

#include "index/index_errors.h"
#include "types/error.h"

namespace qv::index {

namespace {

using types::label_cmp;
using types::label_eq;

constexpr const char* kEmptyKey = "MultiIndex key must contain at least one level";

[[noreturn]] void throw_arity(std::string_view expected_prefix, std::uint64_t nlevels, std::uint64_t got) {
  throw IndexEngineError::invalid_argument(
      fmt::format("wrong tuple arity: expected {}{}, got {}", expected_prefix, nlevels, got));
}

// A key for a prefix lookup: non-empty and no longer than the levels.
void check_prefix_key(const MultiIndex& mi, TupleKey key) {
  if (key.empty()) throw IndexEngineError::invalid_argument(kEmptyKey);
  if (key.size() > mi.levels.size()) throw_arity("1..", mi.levels.size(), key.size());
}

bool prefix_matches(const Levels& levels, std::uint64_t r, TupleKey key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (!label_eq(levels[i][r], key[i])) return false;
  }
  return true;
}

int prefix_cmp(const Levels& levels, std::uint64_t r, TupleKey key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int c = label_cmp(levels[i][r], key[i]);
    if (c != 0) return c;
  }
  return 0;
}

// Row r of the levels against a probe of possibly another length: the first differing
// label decides, then the shorter tuple is the smaller.
int full_row_cmp(const Levels& levels, std::uint64_t r, const Levels& probe_levels, std::uint64_t p) {
  const std::size_t n = std::min(levels.size(), probe_levels.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = label_cmp(levels[i][r], probe_levels[i][p]);
    if (c != 0) return c;
  }
  if (levels.size() == probe_levels.size()) return 0;
  return levels.size() < probe_levels.size() ? -1 : 1;
}

std::vector<std::uint64_t> prefix_rows(const MultiIndex& mi, TupleKey key) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < h; ++r) {
    if (prefix_matches(mi.levels, r, key)) rows.push_back(r);
  }
  if (rows.empty()) throw IndexEngineError::invalid_argument(fmt::format("tuple key not found: {}", key_debug_text(key)));
  return rows;
}

void check_side(std::string_view side, std::string_view operation) {
  if (side != "left" && side != "right")
    throw IndexEngineError::invalid_argument(
        fmt::format("{}: side must be 'left' or 'right', got {}", operation, side));
}

}  // namespace

std::string key_debug_text(TupleKey key) {
  std::string out = "[";
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i != 0) out += ", ";
    out += types::index_label_debug_fmt(key[i]);
  }
  out += ']';
  return out;
}

std::vector<std::uint64_t> multiindex_get_loc(const MultiIndex& mi, TupleKey key, std::optional<std::uint64_t> level) {
  if (!level) {
    check_prefix_key(mi, key);
    return prefix_rows(mi, key);
  }
  const std::uint64_t lv = *level;
  if (lv >= mi.levels.size()) throw IndexEngineError::out_of_bounds(lv, mi.levels.size());
  if (key.size() != 1)
    throw IndexEngineError::invalid_argument(
        fmt::format("level lookup expects exactly one label, got {}", key.size()));
  const LabelVec& labels = mi.levels[lv];
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < labels.size(); ++r) {
    if (label_eq(labels[r], key[0])) rows.push_back(r);
  }
  if (rows.empty())
    throw IndexEngineError::invalid_argument(
        fmt::format("level key not found at level {}: {}", lv, types::index_label_debug_fmt(key[0])));
  return rows;
}

std::vector<std::uint64_t> multiindex_get_locs(const MultiIndex& mi, TupleKey key) {
  if (key.empty()) return {};
  return multiindex_get_loc(mi, key);
}

std::vector<std::uint64_t> multiindex_get_loc_exact(const MultiIndex& mi, TupleKey key) {
  if (key.empty()) throw IndexEngineError::invalid_argument(kEmptyKey);
  if (key.size() != mi.levels.size()) throw_arity("", mi.levels.size(), key.size());
  return prefix_rows(mi, key);
}

std::pair<std::uint64_t, std::uint64_t> multiindex_slice_locs(const MultiIndex& mi, std::optional<TupleKey> start,
                                                              std::optional<TupleKey> end) {
  if (start) check_prefix_key(mi, *start);
  if (end) check_prefix_key(mi, *end);
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);

  std::uint64_t lo = 0;
  if (start && h != 0) {
    lo = h;
    for (std::uint64_t r = 0; r < h; ++r) {
      if (prefix_cmp(mi.levels, r, *start) >= 0) {
        lo = r;
        break;
      }
    }
  }
  std::uint64_t hi = h;
  if (end) {
    hi = 0;
    for (std::uint64_t r = h; r-- > 0;) {
      if (prefix_cmp(mi.levels, r, *end) <= 0) {
        hi = r + 1;
        break;
      }
    }
  }
  return {lo, std::max(lo, hi)};
}

std::uint64_t multiindex_get_slice_bound(const MultiIndex& mi, TupleKey key, std::string_view side) {
  check_side(side, "get_slice_bound");
  const auto [lo, hi] = multiindex_slice_locs(mi, key, key);
  return side == "left" ? lo : hi;
}

MultiIndex multiindex_truncate(const MultiIndex& mi, std::optional<TupleKey> before, std::optional<TupleKey> after) {
  const auto [lo, hi] = multiindex_slice_locs(mi, before, after);
  std::vector<std::uint64_t> rows(hi - lo);
  for (std::uint64_t k = 0; k < rows.size(); ++k) rows[k] = lo + k;
  return multiindex_select_rows(mi, rows);
}

std::pair<std::vector<std::uint64_t>, std::optional<LevelsAfterDrop>> multiindex_get_loc_level(const MultiIndex& mi,
                                                                                                TupleKey key) {
  std::vector<std::uint64_t> rows = multiindex_get_loc(mi, key);
  if (key.size() == mi.levels.size()) return {std::move(rows), std::nullopt};
  LevelsAfterDrop current{multiindex_take(mi, rows)};
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (current.is_flat()) throw IndexEngineError::invalid_argument("cannot drop more levels than remain");
    current = multiindex_droplevel(current.multi(), 0);
  }
  return {std::move(rows), std::move(current)};
}

std::vector<std::uint64_t> multiindex_searchsorted(const MultiIndex& mi, const MultiIndex& values,
                                                   std::string_view side) {
  check_side(side, "searchsorted");
  multiindex_check_levels(mi);
  multiindex_check_levels(values);
  const bool right = side == "right";
  const std::uint64_t h = multiindex_height(mi);
  const std::uint64_t n = multiindex_height(values);
  std::vector<std::uint64_t> out(n);
  for (std::uint64_t p = 0; p < n; ++p) {
    std::uint64_t lo = 0;
    std::uint64_t hi = h;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      const int c = full_row_cmp(mi.levels, mid, values.levels, p);
      if (c < 0 || (c == 0 && right)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    out[p] = lo;
  }
  return out;
}

}  // namespace qv::index
