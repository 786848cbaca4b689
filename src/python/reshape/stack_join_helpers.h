// Helpers of DataFrame.stack and DataFrame.join: the labels of the stacked rows, the cell
// behind each (row, column key) pair, typed column labels, a membership filter and the
// renaming of the row axis.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

using LabelVec = std::vector<types::IndexLabel>;

// A column of a column MultiIndex split into the levels that stay and the levels that move.
struct StackColumnKey {
  LabelVec outer;
  LabelVec inner;
};
struct StackColumnKeyHash {
  std::size_t operator()(const StackColumnKey& key) const;
};
struct StackColumnKeyEq {
  bool operator()(const StackColumnKey& a, const StackColumnKey& b) const;
};
using StackKeyMap = absl::flat_hash_map<StackColumnKey, std::uint64_t, StackColumnKeyHash, StackColumnKeyEq>;

using LabelPair = std::pair<types::IndexLabel, types::IndexLabel>;
struct LabelPairHash {
  std::size_t operator()(const LabelPair& key) const;
};
struct LabelPairEq {
  bool operator()(const LabelPair& a, const LabelPair& b) const;
};
using StackPairMap = absl::flat_hash_map<LabelPair, std::uint64_t, LabelPairHash, LabelPairEq>;

using LabelSet = absl::flat_hash_set<types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq>;
using PositionPair = std::pair<std::uint64_t, std::uint64_t>;

// The labels of each level in [start, end); ValueError with the index error's text.
std::vector<LabelVec> stack_level_labels(const index::MultiIndex& mi, std::uint64_t start, std::uint64_t end);
// The labels at `row` of each level, in level order.
LabelVec row_label_tuple(std::span<const LabelVec> levels, std::uint64_t row);
// Per key: the cell at `row` of the keyed column, or a NaN-kind missing value.
std::vector<types::Scalar> stack_cell_values_by_key(const frame::DataFrame& frame, std::uint64_t row,
                                                    std::span<const StackColumnKey> keys, const StackKeyMap& map);
// Per inner label: the cell at `row` of the column keyed (outer, inner), appended to `out`.
void stack_cell_values_by_pair(const frame::DataFrame& frame, std::uint64_t row, const types::IndexLabel& outer,
                               std::span<const types::IndexLabel> inner, const StackPairMap& map,
                               std::vector<types::Scalar>& out);
LabelVec take_labels_first_of_pair(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> labels);
LabelVec take_labels_second_of_pair(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> labels);
// One Utf8 label "{first}|{second}" per pair, from the two lists' display texts.
LabelVec pair_label_text(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> first,
                         std::span<const types::IndexLabel> second);
LabelVec take_labels_at_positions(std::span<const std::uint64_t> positions, std::span<const types::IndexLabel> labels);
// The frame with its name-keyed typed-label map rebuilt from the first label of each key.
frame::DataFrame frame_set_column_label_map(frame::DataFrame frame, std::span<const LabelVec> keys);
// keep_all, or the label at `position` is in the set.
bool label_in_set_or_all(bool keep_all, std::span<const types::IndexLabel> labels, const LabelSet& set,
                         std::uint64_t position);
// A copy of the frame whose row index carries the name; FrameError for a row MultiIndex.
frame::DataFrame frame_rename_row_axis(const frame::DataFrame& frame, const std::optional<index::LabelName>& name);

// ---- the stacking methods, one file each, installed together ----

namespace nb = nanobind;

nb::object py_frame_stack(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object py_frame_unstack(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object py_frame_explode(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object py_wide_to_long(nb::handle args, nb::handle kwargs);
// The last of two column levels stacked (the previous implementation): a new DataFrame object.
nb::object stack_two_level_columns(const frame::DataFrame& frame, const index::MultiIndex& columns);
// Any column levels stacked under future_stack; `level` as the caller gave it.
nb::object stack_future_columns(const frame::DataFrame& frame, const index::MultiIndex& columns, nb::handle level);
// The row levels of a frame as label arrays (its row MultiIndex's, else its row labels) and their names.
struct RowLevels {
  std::vector<LabelVec> labels;
  std::vector<std::optional<index::LabelName>> names;
};
RowLevels frame_row_levels(const frame::DataFrame& frame);
// The name of a level, when the MultiIndex has one for it.
std::optional<index::LabelName> multiindex_level_name(const index::MultiIndex& mi, std::size_t level);
// Values gathered as scalars become a column of the inferred dtype; ValueError on failure.
columnar::Column column_of_scalars(std::vector<types::Scalar> values);

}  // namespace qv::py
