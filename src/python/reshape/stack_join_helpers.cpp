#include "python/reshape/stack_join_helpers.h"

#include <string>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "python/errors/py_errors.h"
#include "python/reductions/reduction_helpers.h"
#include "columnar/storage/column_build.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

namespace {
namespace stack_join_local {

bool labels_eq(std::span<const types::IndexLabel> a, std::span<const types::IndexLabel> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!types::label_eq(a[i], b[i])) return false;
  }
  return true;
}

const types::IndexLabel& label_at(std::span<const types::IndexLabel> labels, std::uint64_t position) {
  if (position >= labels.size()) panic_position_out_of_bounds(position, labels.size());
  return labels[position];
}

// The cell at `row` of the column at `position`; a position without a column is missing.
types::Scalar cell_at(const frame::DataFrame& frame, std::uint64_t position, std::uint64_t row) {
  const columnar::Column* column = frame::frame_column_at(frame, position);
  if (!column) return types::Scalar::null(types::NullKind::NaN);
  const types::Scalar* v = columnar::column_value_at(*column, row);
  if (!v) panic_position_out_of_bounds(row, columnar::column_len(*column));
  return *v;
}

LabelVec take_side(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> labels, bool first) {
  LabelVec out;
  out.reserve(pairs.size());
  for (const PositionPair& p : pairs) out.push_back(label_at(labels, first ? p.first : p.second));
  return out;
}

}  // namespace stack_join_local
}  // namespace

std::size_t StackColumnKeyHash::operator()(const StackColumnKey& key) const {
  types::LabelHasher h;
  h.feed(key.outer.size());
  for (const auto& l : key.outer) types::label_hash(l, h);
  for (const auto& l : key.inner) types::label_hash(l, h);
  return static_cast<std::size_t>(h.state);
}

bool StackColumnKeyEq::operator()(const StackColumnKey& a, const StackColumnKey& b) const {
  return stack_join_local::labels_eq(a.outer, b.outer) && stack_join_local::labels_eq(a.inner, b.inner);
}

std::size_t LabelPairHash::operator()(const LabelPair& key) const {
  types::LabelHasher h;
  types::label_hash(key.first, h);
  types::label_hash(key.second, h);
  return static_cast<std::size_t>(h.state);
}

bool LabelPairEq::operator()(const LabelPair& a, const LabelPair& b) const {
  return types::label_eq(a.first, b.first) && types::label_eq(a.second, b.second);
}

std::vector<LabelVec> stack_level_labels(const index::MultiIndex& mi, std::uint64_t start, std::uint64_t end) {
  std::vector<LabelVec> out;
  for (std::uint64_t level = start; level < end; ++level) {
    try {
      const index::Index idx = index::multiindex_level_index(mi, level);
      const auto labels = index::index_values_slice(idx);
      out.emplace_back(labels.begin(), labels.end());
    } catch (const qv::Error& e) {
      raise_value_error(engine_error_display(e));
    }
  }
  return out;
}

LabelVec row_label_tuple(std::span<const LabelVec> levels, std::uint64_t row) {
  LabelVec out;
  out.reserve(levels.size());
  for (const LabelVec& level : levels) out.push_back(stack_join_local::label_at(level, row));
  return out;
}

std::vector<types::Scalar> stack_cell_values_by_key(const frame::DataFrame& frame, std::uint64_t row,
                                                    std::span<const StackColumnKey> keys, const StackKeyMap& map) {
  std::vector<types::Scalar> out;
  out.reserve(keys.size());
  for (const StackColumnKey& key : keys) {
    auto it = map.find(key);
    out.push_back(it == map.end() ? types::Scalar::null(types::NullKind::NaN)
                                  : stack_join_local::cell_at(frame, it->second, row));
  }
  return out;
}

void stack_cell_values_by_pair(const frame::DataFrame& frame, std::uint64_t row, const types::IndexLabel& outer,
                               std::span<const types::IndexLabel> inner, const StackPairMap& map,
                               std::vector<types::Scalar>& out) {
  for (const types::IndexLabel& label : inner) {
    auto it = map.find(LabelPair{outer, label});
    out.push_back(it == map.end() ? types::Scalar::null(types::NullKind::NaN)
                                  : stack_join_local::cell_at(frame, it->second, row));
  }
}

LabelVec take_labels_first_of_pair(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> labels) {
  return stack_join_local::take_side(pairs, labels, true);
}

LabelVec take_labels_second_of_pair(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> labels) {
  return stack_join_local::take_side(pairs, labels, false);
}

LabelVec pair_label_text(std::span<const PositionPair> pairs, std::span<const types::IndexLabel> first,
                         std::span<const types::IndexLabel> second) {
  LabelVec out;
  out.reserve(pairs.size());
  for (const PositionPair& p : pairs) {
    std::string text;
    types::label_display(stack_join_local::label_at(first, p.first), text);
    text += '|';
    types::label_display(stack_join_local::label_at(second, p.second), text);
    out.push_back(types::IndexLabel::utf8(std::move(text)));
  }
  return out;
}

LabelVec take_labels_at_positions(std::span<const std::uint64_t> positions,
                                  std::span<const types::IndexLabel> labels) {
  LabelVec out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) out.push_back(stack_join_local::label_at(labels, p));
  return out;
}

frame::DataFrame frame_set_column_label_map(frame::DataFrame frame, std::span<const LabelVec> keys) {
  frame.columns.tz.reset();
  frame::LabelMap map = frame.columns.label_map ? *frame.columns.label_map : frame::LabelMap{};
  for (const LabelVec& key : keys) {
    if (key.empty()) QV_PANIC("column key without labels");
    const types::IndexLabel& label = key.front();
    std::string text = types::label_to_string(label);
    if (label.is(types::IndexLabelKind::Utf8) && frame::frame_column(frame, text) != nullptr) continue;
    map.insert_or_assign(std::move(text), label);
  }
  if (map.empty()) {
    frame.columns.label_map.reset();
  } else {
    frame.columns.label_map = std::make_shared<const frame::LabelMap>(std::move(map));
  }
  return frame;
}

bool label_in_set_or_all(bool keep_all, std::span<const types::IndexLabel> labels, const LabelSet& set,
                         std::uint64_t position) {
  if (keep_all) return true;
  return set.contains(stack_join_local::label_at(labels, position));
}

frame::DataFrame frame_rename_row_axis(const frame::DataFrame& frame, const std::optional<index::LabelName>& name) {
  if (frame::frame_row_multiindex(frame) != nullptr) {
    throw frame::FrameError::compatibility_rejected("DataFrame.rename_axis: scalar name requires a flat row index");
  }
  frame::DataFrame out = frame::frame_clone(frame);
  out.index = frame::index_with_name(frame.index, name);
  return out;
}

RowLevels frame_row_levels(const frame::DataFrame& frame) {
  RowLevels out;
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    index::multiindex_check_levels(*mi);
    for (std::size_t l = 0; l < mi->levels.size(); ++l) {
      out.labels.push_back(mi->levels[l]);
      out.names.push_back(l < mi->names.size() && mi->names[l] ? std::optional(index::label_name_clone(*mi->names[l]))
                                                               : std::nullopt);
    }
    return out;
  }
  const auto labels = index::index_values_slice(frame.index);
  out.labels.emplace_back(labels.begin(), labels.end());
  out.names.push_back(frame.index.name() ? std::optional(index::label_name_clone(*frame.index.name())) : std::nullopt);
  return out;
}

columnar::Column column_of_scalars(std::vector<types::Scalar> values) {
  try {
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

std::optional<index::LabelName> multiindex_level_name(const index::MultiIndex& mi, std::size_t level) {
  if (level < mi.names.size() && mi.names[level]) return index::label_name_clone(*mi.names[level]);
  return std::nullopt;
}

}  // namespace qv::py
