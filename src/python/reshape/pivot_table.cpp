#include "python/reshape/pivot_table.h"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/row_group_counts.h"
#include "frame/reshape/pivot_cells.h"
#include "frame/select/index_columns.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"
#include "frame/select/column_take.h"

namespace qv::py {

using frame::DataFrame;
using index::Index;
using types::IndexLabel;

namespace {
namespace pivot_table_local {

std::vector<std::string> pvt_key_names(const DataFrame& frame, nb::handle key) {
  if (!key.is_valid()) return {};
  std::vector<std::string> names;
  if (auto resolved = frame_key_column_names(frame, key)) {
    names = std::move(*resolved);
  } else {
    names = extract_column_names(key);
  }
  for (const std::string& n : names) {
    if (frame::frame_column(frame, n) == nullptr) raise_key_error(n);
  }
  return names;
}

std::vector<std::uint64_t> pvt_positions_of(const DataFrame& frame, const std::vector<std::string>& names) {
  const std::vector<std::string_view> all = frame::frame_column_names(frame);
  std::vector<std::uint64_t> out;
  for (const std::string& name : names) {
    for (std::uint64_t j = 0; j < all.size(); ++j) {
      if (all[j] == name) {
        out.push_back(j);
        break;
      }
    }
  }
  return out;
}

// Groups of the rows over the key columns, numbered in ascending key order; the key
// columns of each group's first row in that order.
struct pvt_SortedGroups {
  std::vector<std::int64_t> group_of_row;
  std::uint64_t count = 0;
  std::optional<DataFrame> keys;  // one row per group
};

pvt_SortedGroups pvt_sorted_groups(const DataFrame& frame, const std::vector<std::uint64_t>& positions) {
  const frame::RowGroupCounts g = frame::frame_row_group_counts(frame, positions, /*dropna=*/true);
  DataFrame keys = frame::frame_take_rows(frame::frame_take_columns(frame, positions), g.first_rows);
  frame::NameList tmp_names;
  for (std::size_t i = 0; i < positions.size(); ++i) tmp_names.push_back(fmt::format("{}", i));
  DataFrame positional = frame::frame_set_column_names(keys, tmp_names);
  std::unique_ptr<bool[]> up(new bool[tmp_names.size() + 1]);
  for (std::size_t i = 0; i < tmp_names.size(); ++i) up[i] = true;
  const std::vector<std::uint64_t> order = frame::frame_sort_positions(
      positional, tmp_names, std::span<const bool>(up.get(), tmp_names.size()), frame::NaPosition::Last);
  std::vector<std::int64_t> rank(order.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<std::int64_t>(r);
  pvt_SortedGroups out;
  out.group_of_row = g.group_of_row;
  for (std::int64_t& gr : out.group_of_row) {
    if (gr >= 0) gr = rank[static_cast<std::size_t>(gr)];
  }
  out.count = order.size();
  out.keys = frame::frame_take_rows(keys, order);
  return out;
}

index::LabelName pvt_column_label_name(const DataFrame& frame, const std::string& name) {
  return index::label_name_from_label(frame::frame_column_label(frame, name));
}

// The key columns as one flat index (one key) or a MultiIndex (several), named by the keys;
// with a margin label, one more row labelled by it (the other levels empty).
Index pvt_keys_index(const DataFrame& frame, const DataFrame& keys, const std::vector<std::string>& names,
                     const std::optional<std::string>& margin) {
  std::vector<index::LabelVec> arrays;
  index::LevelNames level_names;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Index level = frame::index_from_column(*frame::frame_column_at(keys, j));
    std::span<const IndexLabel> labels = index::index_values_slice(level);
    arrays.emplace_back(labels.begin(), labels.end());
    if (margin) arrays.back().push_back(IndexLabel::utf8(j == 0 ? *margin : std::string()));
    level_names.push_back(pvt_column_label_name(frame, names[j]));
  }
  if (names.size() == 1) {
    Index out = index::index_new(std::move(arrays.front()));
    if (!margin) out = frame::index_from_column(*frame::frame_column_at(keys, 0));
    out.set_name(std::move(level_names.front()));
    return out;
  }
  try {
    return joined_label_index(
        index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(level_names)));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

bool pvt_numeric_column(const columnar::Column& c) {
  using types::DTypeKind;
  const types::DType& d = c.dtype();
  return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64) ||
         d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
}

}  // namespace pivot_table_local
}  // namespace

using namespace pivot_table_local;

nb::object py_frame_pivot_table(nb::handle frame_obj, const PivotTableArgs& p) {
  PyDataFrame* v = downcast<PyDataFrame>(frame_obj);
  if (v == nullptr) raise_class_mismatch(frame_obj, ClassId::DataFrame);
  SharedRef<PyDataFrame> ref = borrow_shared(*v);
  const DataFrame& frame = ref->value;
  reject_unsupported_kwargs("DataFrame.pivot_table", {{"dropna", p.dropna}, {"sort", p.sort}});
  // One function, or a list of names (the function level then comes first).
  std::vector<std::pair<std::string, frame::PivotAgg>> aggs;
  const bool func_level = p.aggfunc.is_valid() && (PyList_Check(p.aggfunc.ptr()) || PyTuple_Check(p.aggfunc.ptr()));
  auto add_agg = [&](nb::handle f) {
    std::optional<frame::PivotAgg> named;
    if (PyUnicode_Check(f.ptr())) named = frame::pivot_agg_from_name(py_str_text(f));
    if (!named) raise_not_supported("DataFrame.pivot_table(aggfunc=...)");
    aggs.emplace_back(py_str_text(f), *named);
  };
  if (!p.aggfunc.is_valid()) {
    aggs.emplace_back("mean", frame::PivotAgg::Mean);
  } else if (func_level) {
    for (nb::handle f : nb::iter(p.aggfunc)) add_agg(f);
    if (aggs.empty()) raise_value_error("No objects to concatenate");
  } else {
    add_agg(p.aggfunc);
  }
  const std::vector<std::string> row_keys = pvt_key_names(frame, p.index);
  const std::vector<std::string> col_keys = pvt_key_names(frame, p.columns);
  if (row_keys.empty() && col_keys.empty()) raise_value_error("No group keys passed!");
  if (row_keys.empty()) raise_not_supported("DataFrame.pivot_table(index=None)");
  std::vector<std::string> value_names;
  const bool one_value = p.values.is_valid() && PyUnicode_Check(p.values.ptr());
  if (p.values.is_valid()) {
    value_names = pvt_key_names(frame, p.values);
  } else {
    for (std::string_view name : frame::frame_column_names(frame)) {
      const std::string n(name);
      if (std::find(row_keys.begin(), row_keys.end(), n) != row_keys.end()) continue;
      if (std::find(col_keys.begin(), col_keys.end(), n) != col_keys.end()) continue;
      if (pvt_numeric_column(*frame::frame_column(frame, n))) value_names.push_back(n);
    }
  }
  std::optional<double> fill;
  if (p.fill_value.is_valid()) {
    const double x = PyFloat_AsDouble(p.fill_value.ptr());
    if (x == -1.0 && PyErr_Occurred()) throw nb::python_error();
    fill = x;
  }
  const std::optional<std::string> margin = p.margins ? std::optional<std::string>(p.margins_name) : std::nullopt;
  try {
    const pvt_SortedGroups rows = pvt_sorted_groups(frame, pvt_positions_of(frame, row_keys));
    pvt_SortedGroups cols;
    if (col_keys.empty()) {
      cols.group_of_row.assign(frame::frame_row_count(frame), 0);
      cols.count = 1;
    } else {
      cols = pvt_sorted_groups(frame, pvt_positions_of(frame, col_keys));
    }
    // The margins aggregate the source rows whose keys all hold values.
    std::vector<std::int64_t> all_rows(rows.group_of_row.size(), -1), all_cols(rows.group_of_row.size(), -1);
    for (std::size_t i = 0; i < all_rows.size(); ++i) {
      if (rows.group_of_row[i] >= 0 && cols.group_of_row[i] >= 0) all_rows[i] = all_cols[i] = 0;
    }
    std::vector<std::pair<std::string, columnar::Column>> pairs;
    frame::NameList names;
    std::vector<index::RowTuple> tuples;
    const bool value_level = !one_value || col_keys.empty();
    auto add_column = [&](std::vector<double> cells, index::RowTuple tuple) {
      if (fill) {
        for (double& x : cells) {
          if (std::isnan(x)) x = *fill;
        }
      }
      std::string text;
      for (std::size_t t = 0; t < tuple.size(); ++t) {
        if (t) text += '_';
        text += types::label_to_string(tuple[t]);
      }
      names.push_back(text);
      pairs.emplace_back(std::move(text), columnar::column_from_f64_vec(std::move(cells)));
      tuples.push_back(std::move(tuple));
    };
    for (const auto& [func, agg] : aggs) {
      for (const std::string& value : value_names) {
        const columnar::Column& values = *frame::frame_column(frame, value);
        auto cells = frame::pivot_cells(values, rows.group_of_row, rows.count, cols.group_of_row, cols.count, agg);
        std::vector<std::vector<double>> bottom;
        if (margin) bottom = frame::pivot_cells(values, all_rows, 1, cols.group_of_row, cols.count, agg);
        index::RowTuple head;
        if (func_level) head.push_back(IndexLabel::utf8(func));
        if (value_level) head.push_back(frame::frame_column_label(frame, value));
        for (std::uint64_t c = 0; c < cols.count; ++c) {
          if (margin) cells[c].push_back(bottom[c][0]);
          index::RowTuple tuple = head;
          for (std::uint64_t k = 0; k < col_keys.size(); ++k) {
            const auto cell = columnar::column_scalar_at(*frame::frame_column_at(*cols.keys, k), c);
            tuple.push_back(cell ? types::scalar_to_index_label(*cell) : IndexLabel());
          }
          add_column(std::move(cells[c]), std::move(tuple));
        }
        if (margin && !col_keys.empty()) {
          std::vector<double> side =
              std::move(frame::pivot_cells(values, rows.group_of_row, rows.count, all_cols, 1, agg).front());
          side.push_back(frame::pivot_cells(values, all_rows, 1, all_cols, 1, agg).front().front());
          index::RowTuple tuple = head;
          for (std::uint64_t k = 0; k < col_keys.size(); ++k) {
            tuple.push_back(IndexLabel::utf8(k == 0 ? *margin : std::string()));
          }
          add_column(std::move(side), std::move(tuple));
        }
      }
    }
    DataFrame out = frame::frame_from_store(pvt_keys_index(frame, *rows.keys, row_keys, margin), std::nullopt,
                                            frame::column_store_from_pairs(std::move(pairs)), names, std::nullopt);
    const std::size_t levels = tuples.empty() ? 0 : tuples.front().size();
    if (levels == 1) {
      std::vector<IndexLabel> labels;
      for (auto& t : tuples) labels.push_back(std::move(t.front()));
      out = frame_with_column_labels(std::move(out), labels);
      if (!col_keys.empty()) out.columns.name = pvt_column_label_name(frame, col_keys.front());
    } else if (levels > 1) {
      index::LevelNames level_names;
      if (func_level) level_names.emplace_back(std::nullopt);
      if (value_level) level_names.emplace_back(std::nullopt);
      for (const std::string& k : col_keys) level_names.push_back(pvt_column_label_name(frame, k));
      out = frame_with_column_multiindex(
          out, index::multiindex_with_names(index::multiindex_from_tuples(std::move(tuples)), std::move(level_names)));
    }
    return new_dataframe_object(std::move(out));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
