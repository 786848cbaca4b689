// Whole MultiIndex rows as hash keys: the two-level code table, single and joint
// 64-bit row keys, and hashed row tuples as the last resort; the uniqueness test and
// the position lookups of one record in another built on them.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "index/multi_index.h"

namespace qv::index {

// A view of a two-level record's pair_codes: row r's cell is code0[r] * card1 + code1[r],
// and rows are equal exactly when their cells are.
struct PairCodeTable {
  std::span<const std::uint32_t> code0;
  std::span<const std::uint32_t> code1;
  std::uint64_t card1 = 0;
  std::uint64_t cells = 0;
  std::uint64_t cell(std::uint64_t r) const { return std::uint64_t{code0[r]} * card1 + code1[r]; }
};
std::optional<PairCodeTable> multiindex_pair_code_table(const MultiIndex& mi);

// One key per row, equal exactly for equal rows; none without levels or past 64 bits.
std::optional<std::vector<std::uint64_t>> multiindex_row_keys(const Levels& levels);
// Keys of two records' rows on shared codes: equal across the records exactly for
// equal rows. None when the level counts differ or are 0, or past 64 bits.
struct JointRowKeys {
  std::vector<std::uint64_t> a;
  std::vector<std::uint64_t> b;
};
std::optional<JointRowKeys> multiindex_joint_row_keys(const Levels& a, const Levels& b);

bool multiindex_is_unique(const MultiIndex& mi);
inline bool multiindex_has_duplicates(const MultiIndex& mi) { return !multiindex_is_unique(mi); }

// Position in self of each target row, -1 when absent. Throws InvalidArgument unless
// self is unique.
std::vector<std::int64_t> multiindex_get_indexer(const MultiIndex& self, const MultiIndex& target);
// All positions of each target row (ascending), or -1 and the target position in missing.
struct MultiNonUniqueIndexer {
  std::vector<std::int64_t> indexer;
  std::vector<std::uint64_t> missing;
};
MultiNonUniqueIndexer multiindex_get_indexer_non_unique(const MultiIndex& self, const MultiIndex& target);
std::vector<std::int64_t> multiindex_get_indexer_for(const MultiIndex& self, const MultiIndex& target);
// A copy of the target and the indexer of multiindex_get_indexer.
std::pair<MultiIndex, std::vector<std::int64_t>> multiindex_reindex(const MultiIndex& self,
                                                                    const MultiIndex& target);

// ---- row tuples without copying their labels ----

// A row of level arrays, or a free tuple of labels. Equal when the arities match and
// the labels are pairwise label_eq; equal rows hash alike. The levels or the tuple must
// outlive the reference.
class RowRef {
 public:
  RowRef(const Levels& levels, std::uint64_t row) : levels_(levels.data()), arity_(levels.size()), row_(row) {}
  explicit RowRef(std::span<const IndexLabel> tuple) : tuple_(tuple.data()), arity_(tuple.size()) {}

  std::size_t arity() const { return arity_; }
  const IndexLabel& operator[](std::size_t i) const { return levels_ != nullptr ? levels_[i][row_] : tuple_[i]; }

 private:
  const LabelVec* levels_ = nullptr;
  const IndexLabel* tuple_ = nullptr;
  std::size_t arity_ = 0;
  std::uint64_t row_ = 0;
};

struct RowRefHash {
  std::size_t operator()(const RowRef& row) const;
};
struct RowRefEq {
  bool operator()(const RowRef& a, const RowRef& b) const;
};
using RowRefSet = absl::flat_hash_set<RowRef, RowRefHash, RowRefEq>;
template <class V>
using RowRefMap = absl::flat_hash_map<RowRef, V, RowRefHash, RowRefEq>;

}  // namespace qv::index
