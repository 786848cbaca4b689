// MultiIndex: hierarchical labels held as one full-height label array per level.
//
// Distinct level values and codes are derived on request, never stored; the only
// stored derivation is a small code table for two-level records (pair_codes), bounded
// so that a consumer may allocate one cell per pair of codes. The record is a plain
// value: a copy copies every label.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "index/label_name.h"

namespace qv::index {

using Levels = std::vector<LabelVec>;
using LevelNames = std::vector<std::optional<LabelName>>;
using RowTuple = std::vector<IndexLabel>;
using PairCodes = std::vector<std::vector<std::uint32_t>>;

struct MultiIndex {
  Levels levels;       // level i holds the label of every row at level i
  LevelNames names;    // one per level; absent = unnamed
  std::optional<PairCodes> pair_codes;
  bool aux_flag = false;  // carried by operations that only select or reorder rows
};

// ---- construction ----

// Stores both arrays unchanged and builds pair_codes; trusts its caller on lengths.
MultiIndex multiindex_new(Levels levels, LevelNames names);
// Throws LengthMismatch "level {} array length mismatch" for the first short or long array.
MultiIndex multiindex_from_arrays(std::vector<LabelVec> arrays);
// Throws LengthMismatch "tuple at position {} has wrong number of levels".
MultiIndex multiindex_from_tuples(std::vector<RowTuple> tuples);
MultiIndex multiindex_from_tuples_named(std::vector<RowTuple> tuples, LevelNames names);
// (name text, full-height labels) per column; throws "from_frame column {} length mismatch".
using NamedLabelArray = std::pair<std::optional<std::string>, LabelVec>;
MultiIndex multiindex_from_named_arrays(std::vector<NamedLabelArray> columns);
// Every combination, last level fastest. Throws InvalidArgument on a product past
// 64 bits and MemoryError when the labels cannot be held.
MultiIndex multiindex_from_product(std::vector<LabelVec> lists);
// Names replaced, cut or padded with absent names to one per level.
MultiIndex multiindex_with_names(MultiIndex mi, LevelNames names);
inline MultiIndex multiindex_clone(const MultiIndex& mi) { return mi; }

// ---- queries ----

inline std::uint64_t multiindex_nlevels(const MultiIndex& mi) { return mi.levels.size(); }
inline std::uint64_t multiindex_height(const MultiIndex& mi) {
  return mi.levels.empty() ? 0 : mi.levels.front().size();
}
inline bool multiindex_is_empty(const MultiIndex& mi) { return multiindex_height(mi) == 0; }
// Panic unless every level holds as many labels as the first: row reads across
// levels rely on it, and multiindex_new does not check it.
void check_rectangular(const Levels& levels);
inline void multiindex_check_levels(const MultiIndex& mi) { check_rectangular(mi.levels); }
// The labels of row i, or none past the height.
std::optional<RowTuple> multiindex_row(const MultiIndex& mi, std::uint64_t i);
// Level i's full-height labels as a fresh Index named by the level; OutOfBounds past nlevels.
Index multiindex_level_index(const MultiIndex& mi, std::uint64_t i);
// Rows at the positions (repeats allowed); OutOfBounds for the first position past the height.
MultiIndex multiindex_take(const MultiIndex& mi, std::span<const std::uint64_t> positions);
// Per level: the sorted distinct non-missing values as an Index named by the level.
std::vector<Index> multiindex_levels(const MultiIndex& mi);
// Per level, per row: the position among those values, -1 for a missing label.
std::vector<std::vector<std::int64_t>> multiindex_codes(const MultiIndex& mi);
std::vector<std::uint64_t> multiindex_levshape(const MultiIndex& mi);
std::vector<std::string> multiindex_dtypes(const MultiIndex& mi);
// "(a, 1)" per row.
std::vector<std::string> multiindex_format(const MultiIndex& mi);
std::uint64_t multiindex_nbytes(const MultiIndex& mi);
std::uint64_t multiindex_memory_usage(const MultiIndex& mi, bool deep);
// Returns for an empty record, else throws the tuple comparison error.
void multiindex_asof(const MultiIndex& mi, std::span<const IndexLabel> key);
[[noreturn]] void multiindex_isna(const MultiIndex& mi);

// The record becomes the index's row MultiIndex; throws LengthMismatch when its height
// is not the index length.
Index index_with_row_multiindex(Index index, MultiIndex mi);

// ---- level values (shared by the MultiIndex operations) ----

// Order of distinct level values: numbers (Int64, Float64, Bool) by value, then texts,
// then every other kind, label_cmp breaking ties. -1, 0 or 1.
int level_value_cmp(const IndexLabel& a, const IndexLabel& b);

// Sorted distinct non-missing values of one level and each label's position among
// them (-1 for missing).
struct LevelValues {
  LabelVec values;
  std::vector<std::int64_t> codes;
};
LevelValues level_values(std::span<const IndexLabel> level);

// First-appearance numbering under label_eq of the labels of one or more arrays,
// continuing the numbering from one array to the next.
struct LabelNumbering {
  std::vector<std::vector<std::uint32_t>> codes;  // per array, per label
  std::vector<const IndexLabel*> distinct;        // first occurrence of each code
};
// None when more than `max_distinct` distinct labels appear (at most 2^32).
std::optional<LabelNumbering> number_labels(std::span<const std::span<const IndexLabel>> arrays,
                                            std::uint64_t max_distinct);

// The most cells a two-level code table may have: max(1024, 8 * height).
std::uint64_t multiindex_pair_cell_limit(std::uint64_t height);

// Each level gathered at the positions; a position past a level is a panic.
Levels gather_levels(const Levels& levels, std::span<const std::uint64_t> positions);
// The record of the rows at the positions, names copied, aux_flag carried over.
MultiIndex multiindex_select_rows(const MultiIndex& mi, std::span<const std::uint64_t> positions);

}  // namespace qv::index
