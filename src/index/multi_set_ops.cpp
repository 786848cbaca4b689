#include "index/multi_set_ops.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "index/index_internal.h"
#include "index/index_errors.h"
#include "index/multi_keys.h"
#include "types/error.h"

namespace qv::index {

namespace {

enum class SetOp { Union, Intersection, Difference, SymmetricDifference };

// A result row: row `row` of self, or of other.
struct Pick {
  bool from_other;
  std::uint64_t row;
};

template <class K>
struct SetOf {
  using type = absl::flat_hash_set<K>;
};
template <>
struct SetOf<RowRef> {
  using type = RowRefSet;
};

using TextPair = std::pair<std::string_view, std::string_view>;

// The rows each operation appends, found through whatever key the path gives a row.
template <class K, class KeyA, class KeyB>
std::vector<Pick> pick_rows(SetOp op, std::uint64_t na, std::uint64_t nb, const KeyA& key_a, const KeyB& key_b,
                            bool stop_when_other_found) {
  using Set = typename SetOf<K>::type;
  std::vector<Pick> picks;
  Set seen;
  const auto fill = [](Set& set, std::uint64_t n, const auto& key) {
    set.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r) set.insert(key(r));
  };
  switch (op) {
    case SetOp::Union:
      seen.reserve(na + nb);
      for (std::uint64_t r = 0; r < na; ++r) {
        if (seen.insert(key_a(r)).second) picks.push_back({false, r});
      }
      for (std::uint64_t r = 0; r < nb; ++r) {
        if (seen.insert(key_b(r)).second) picks.push_back({true, r});
      }
      break;
    case SetOp::Intersection:
    case SetOp::Difference: {
      Set other_set;
      fill(other_set, nb, key_b);
      const bool want_in = op == SetOp::Intersection;
      seen.reserve(na);
      for (std::uint64_t r = 0; r < na; ++r) {
        const K k = key_a(r);
        if (other_set.contains(k) == want_in && seen.insert(k).second) {
          picks.push_back({false, r});
          if (want_in && stop_when_other_found && picks.size() == other_set.size()) break;
        }
      }
      break;
    }
    case SetOp::SymmetricDifference: {
      Set self_set;
      Set other_set;
      fill(self_set, na, key_a);
      fill(other_set, nb, key_b);
      for (std::uint64_t r = 0; r < na; ++r) {
        const K k = key_a(r);
        if (!other_set.contains(k) && seen.insert(k).second) picks.push_back({false, r});
      }
      for (std::uint64_t r = 0; r < nb; ++r) {
        const K k = key_b(r);
        if (!self_set.contains(k) && seen.insert(k).second) picks.push_back({true, r});
      }
      break;
    }
  }
  return picks;
}

Levels gather_picks(const Levels& a, const Levels& b, const std::vector<Pick>& picks) {
  Levels out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    out[i].reserve(picks.size());
    for (const Pick& p : picks) out[i].push_back(p.from_other ? b[i][p.row] : a[i][p.row]);
  }
  return out;
}

// Per level position below both names arrays: self's name when other's is equal
// (both absent is equal), else absent.
LevelNames common_names(const MultiIndex& self, const MultiIndex& other) {
  const std::size_t n = std::min(self.names.size(), other.names.size());
  LevelNames out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = self.names[i];
    const auto& b = other.names[i];
    if (a && b && label_name_eq(*a, *b)) out[i] = a;
  }
  return out;
}

bool levels_all_utf8(const Levels& levels) {
  return std::all_of(levels.begin(), levels.end(), [](const LabelVec& level) { return all_utf8(level); });
}

// Both records hold two levels of texts only.
bool two_utf8_level_slices(const MultiIndex& a, const MultiIndex& b) {
  return a.levels.size() == 2 && b.levels.size() == 2 && levels_all_utf8(a.levels) && levels_all_utf8(b.levels);
}

MultiIndex set_operation(const MultiIndex& self, const MultiIndex& other, SetOp op) {
  if (self.levels.size() != other.levels.size())
    throw IndexEngineError::length_mismatch(self.levels.size(), other.levels.size(), "MultiIndex level count mismatch");
  multiindex_check_levels(self);
  multiindex_check_levels(other);
  const std::uint64_t na = multiindex_height(self);
  const std::uint64_t nb = multiindex_height(other);
  LevelNames names = common_names(self, other);

  if (two_utf8_level_slices(self, other)) {
    const auto pair_of = [](const Levels& levels) {
      return [&levels](std::uint64_t r) { return TextPair(levels[0][r].as_utf8(), levels[1][r].as_utf8()); };
    };
    const std::vector<Pick> picks =
        pick_rows<TextPair>(op, na, nb, pair_of(self.levels), pair_of(other.levels), true);
    return multiindex_with_names(multiindex_new(gather_picks(self.levels, other.levels, picks), {}), std::move(names));
  }

  if (op != SetOp::SymmetricDifference) {
    if (auto keys = multiindex_joint_row_keys(self.levels, other.levels)) {
      const auto key_a = [&](std::uint64_t r) { return keys->a[r]; };
      const auto key_b = [&](std::uint64_t r) { return keys->b[r]; };
      const std::vector<Pick> picks = pick_rows<std::uint64_t>(op, na, nb, key_a, key_b, false);
      if (op == SetOp::Union)
        return multiindex_with_names(multiindex_new(gather_picks(self.levels, other.levels, picks), {}),
                                     std::move(names));
      std::vector<std::uint64_t> rows;
      rows.reserve(picks.size());
      for (const Pick& p : picks) rows.push_back(p.row);
      return multiindex_with_names(multiindex_select_rows(self, rows), std::move(names));
    }
  }

  const auto row_of = [](const Levels& levels) {
    return [&levels](std::uint64_t r) { return RowRef(levels, r); };
  };
  const std::vector<Pick> picks = pick_rows<RowRef>(op, na, nb, row_of(self.levels), row_of(other.levels), false);
  // Rebuilt from row tuples: an empty result has no levels.
  Levels levels = picks.empty() ? Levels{} : gather_picks(self.levels, other.levels, picks);
  return multiindex_with_names(multiindex_new(std::move(levels), {}), std::move(names));
}

}  // namespace

MultiIndex multiindex_union(const MultiIndex& self, const MultiIndex& other) {
  return set_operation(self, other, SetOp::Union);
}

MultiIndex multiindex_intersection(const MultiIndex& self, const MultiIndex& other) {
  return set_operation(self, other, SetOp::Intersection);
}

MultiIndex multiindex_difference(const MultiIndex& self, const MultiIndex& other) {
  return set_operation(self, other, SetOp::Difference);
}

MultiIndex multiindex_symmetric_difference(const MultiIndex& self, const MultiIndex& other) {
  return set_operation(self, other, SetOp::SymmetricDifference);
}

MultiIndex multiindex_join(const MultiIndex& self, const MultiIndex& other, std::string_view how) {
  if (how == "left") return multiindex_clone(self);
  if (how == "right") return multiindex_clone(other);
  if (how == "inner") return multiindex_intersection(self, other);
  if (how == "outer") return multiindex_union(self, other);
  throw IndexEngineError::invalid_argument(
      fmt::format("join: how must be 'left', 'right', 'inner', or 'outer', got {}", how));
}

}  // namespace qv::index
