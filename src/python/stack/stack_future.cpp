// Stacking any levels of a column MultiIndex (future_stack=True): no row is ever dropped.
#include <fmt/format.h>

#include <string>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "python/convert/private_names.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace stack_future_local {

std::vector<std::uint64_t> stacked_levels(const index::MultiIndex& columns, nb::handle level) {
  if (!level.is_valid() || level.is_none()) return {index::multiindex_nlevels(columns) - 1};
  std::vector<std::uint64_t> out;
  if (PyList_Check(level.ptr()) || PyTuple_Check(level.ptr())) {
    for (nb::handle item : nb::iter(level)) out.push_back(resolve_level(item, columns));
    return out;
  }
  return {resolve_level(level, columns)};
}

// First-appearance numbering of label tuples.
struct TupleOrder {
  std::vector<LabelVec> tuples;
  StackKeyMap seen;
  void add(const LabelVec& tuple) {
    if (seen.try_emplace(StackColumnKey{tuple, {}}, tuples.size()).second) tuples.push_back(tuple);
  }
};

}  // namespace stack_future_local
}  // namespace

nb::object stack_future_columns(const frame::DataFrame& frame, const index::MultiIndex& columns, nb::handle level) {
  using namespace stack_future_local;
  index::multiindex_check_levels(columns);
  const std::vector<std::uint64_t> stacked = stacked_levels(columns, level);
  std::vector<std::uint64_t> remaining;
  for (std::uint64_t l = 0; l < index::multiindex_nlevels(columns); ++l) {
    if (std::find(stacked.begin(), stacked.end(), l) == stacked.end()) remaining.push_back(l);
  }
  // S and T in first-appearance order, and the first column of every (s, t) pair.
  TupleOrder s_order;
  TupleOrder t_order;
  StackKeyMap cells;
  const std::uint64_t width = index::multiindex_height(columns);
  for (std::uint64_t c = 0; c < width; ++c) {
    LabelVec s;
    LabelVec t;
    for (std::uint64_t l : stacked) s.push_back(columns.levels[l][c]);
    for (std::uint64_t l : remaining) t.push_back(columns.levels[l][c]);
    s_order.add(s);
    t_order.add(t);
    cells.try_emplace(StackColumnKey{std::move(s), std::move(t)}, c);
  }
  const std::vector<LabelVec>& s_tuples = s_order.tuples;
  const std::vector<LabelVec>& t_tuples = t_order.tuples;

  RowLevels rows = frame_row_levels(frame);
  for (std::uint64_t l : stacked) rows.names.push_back(multiindex_level_name(columns, l));
  const std::uint64_t n = frame::frame_row_count(frame);
  const std::size_t row_levels = rows.labels.size();
  std::vector<LabelVec> arrays(row_levels + stacked.size());
  LabelVec flat;
  for (std::uint64_t r = 0; r < n; ++r) {
    for (const LabelVec& s : s_tuples) {
      std::string text;
      for (std::size_t l = 0; l < row_levels; ++l) {
        if (l) text += '|';
        types::label_display(rows.labels[l][r], text);
        arrays[l].push_back(rows.labels[l][r]);
      }
      for (std::size_t k = 0; k < s.size(); ++k) {
        text += '|';
        types::label_display(s[k], text);
        arrays[row_levels + k].push_back(s[k]);
      }
      flat.push_back(types::IndexLabel::utf8(std::move(text)));
    }
  }
  index::MultiIndex row_mi;
  index::Index flat_index = index::index_new({});
  try {
    row_mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(rows.names));
    flat_index = index::index_new(std::move(flat));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  std::vector<StackColumnKey> keys;
  auto values_for = [&](const LabelVec& t) {
    std::vector<types::Scalar> out;
    out.reserve(n * s_tuples.size());
    keys.clear();
    for (const LabelVec& s : s_tuples) keys.push_back(StackColumnKey{s, t});
    for (std::uint64_t r = 0; r < n; ++r) {
      std::vector<types::Scalar> row = stack_cell_values_by_key(frame, r, keys, cells);
      for (types::Scalar& v : row) out.push_back(std::move(v));
    }
    return column_of_scalars(std::move(out));
  };

  try {
    if (remaining.empty()) {
      columnar::Column values = values_for(LabelVec{});
      index::Index idx = index::index_with_row_multiindex(std::move(flat_index), std::move(row_mi));
      return new_series_object(frame::series_new_named_str("", std::move(idx), std::move(values)));
    }
    const bool private_names = remaining.size() > 1;
    std::vector<std::pair<std::string, columnar::Column>> pairs;
    frame::NameList names;
    for (std::size_t k = 0; k < t_tuples.size(); ++k) {
      std::string name = private_names ? untaken_column_name(frame, fmt::format("__qv_stack_{}__", k)) : types::label_to_string(t_tuples[k][0]);
      names.push_back(name);
      pairs.emplace_back(std::move(name), values_for(t_tuples[k]));
    }
    frame::DataFrame out = frame::frame_from_store(std::move(flat_index), std::move(row_mi),
                                                   frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                                   std::nullopt);
    if (!private_names) {
      LabelVec labels;
      for (const LabelVec& t : t_tuples) labels.push_back(t[0]);
      out = frame_with_column_labels(std::move(out), labels);
      out.columns.name = multiindex_level_name(columns, remaining.front());
      return new_dataframe_object(std::move(out));
    }
    std::vector<LabelVec> label_arrays(remaining.size());
    index::LevelNames level_names;
    for (std::size_t k = 0; k < remaining.size(); ++k) {
      for (const LabelVec& t : t_tuples) label_arrays[k].push_back(t[k]);
      level_names.push_back(multiindex_level_name(columns, remaining[k]));
    }
    index::MultiIndex column_mi =
        index::multiindex_with_names(index::multiindex_from_arrays(std::move(label_arrays)), std::move(level_names));
    return new_dataframe_object(frame_relabel_axes(std::move(out), std::move(column_mi)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
