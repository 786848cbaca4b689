// The previous stack implementation: the last of two column levels moved into the rows.
#include <algorithm>
#include <string>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace stack_two_level_local {

// Labels in first-appearance order (label_eq).
struct LabelOrder {
  LabelVec labels;
  LabelSet seen;
  void add(const types::IndexLabel& label) {
    if (seen.insert(label).second) labels.push_back(label);
  }
};

}  // namespace stack_two_level_local
}  // namespace

nb::object stack_two_level_columns(const frame::DataFrame& frame, const index::MultiIndex& columns) {
  using namespace stack_two_level_local;
  index::multiindex_check_levels(columns);
  const std::uint64_t width = index::multiindex_height(columns);
  LabelOrder outer_order;
  LabelOrder inner_order;
  StackPairMap cells;
  for (std::uint64_t c = 0; c < width; ++c) {
    const types::IndexLabel& o = columns.levels[0][c];
    const types::IndexLabel& i = columns.levels[1][c];
    outer_order.add(o);
    inner_order.add(i);
    cells.try_emplace(LabelPair{o, i}, c);
  }
  const LabelVec outer = std::move(outer_order.labels);
  LabelVec inner = std::move(inner_order.labels);
  std::stable_sort(inner.begin(), inner.end(),
                   [](const types::IndexLabel& a, const types::IndexLabel& b) { return types::label_cmp(a, b) < 0; });

  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<std::vector<types::Scalar>> values(outer.size());
  std::vector<PositionPair> kept;
  std::vector<types::Scalar> row_values;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t s = 0; s < inner.size(); ++s) {
      row_values.clear();
      for (const types::IndexLabel& o : outer) {
        stack_cell_values_by_pair(frame, r, o, std::span(&inner[s], 1), cells, row_values);
      }
      if (std::all_of(row_values.begin(), row_values.end(), [](const types::Scalar& v) { return v.is_missing(); })) {
        continue;
      }
      for (std::size_t f = 0; f < outer.size(); ++f) values[f].push_back(std::move(row_values[f]));
      kept.emplace_back(r, s);
    }
  }

  std::vector<std::pair<std::string, columnar::Column>> pairs;
  frame::NameList names;
  for (std::size_t f = 0; f < outer.size(); ++f) {
    std::string name = types::label_to_string(outer[f]);
    names.push_back(name);
    pairs.emplace_back(std::move(name), column_of_scalars(std::move(values[f])));
  }
  const auto row_labels = index::index_values_slice(frame.index);
  index::MultiIndex row_mi;
  try {
    row_mi = index::multiindex_from_arrays(
        {take_labels_first_of_pair(kept, row_labels), take_labels_second_of_pair(kept, inner)});
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  row_mi = index::multiindex_with_names(
      std::move(row_mi),
      {frame.index.name() ? std::optional(index::label_name_clone(*frame.index.name())) : std::nullopt,
       multiindex_level_name(columns, 1)});
  index::Index flat = index::index_new(pair_label_text(kept, row_labels, inner));
  try {
    frame::DataFrame out = frame::frame_from_store(std::move(flat), std::move(row_mi),
                                                   frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                                   std::nullopt);
    out = frame_with_column_labels(std::move(out), outer);
    if (auto name = multiindex_level_name(columns, 0)) out.columns.name = std::move(name);
    return new_dataframe_object(std::move(out));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
