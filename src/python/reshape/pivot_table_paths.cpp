// pivot_table's three aggregation paths (grouped, single pair, several keys) and the
// finishing steps every result goes through.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "frame/binary/frame_maps.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_astype.h"
#include "frame/reductions/row_group_counts.h"
#include "frame/reshape/pivot_table_pair.h"
#include "frame/reshape/reshape_axes.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/args/arg_helpers.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/truth_reduce.h"
#include "python/reshape/pivot_table.h"
#include "python/selection/frame_selection.h"
#include "types/index_label.h"

namespace qv::py {

using frame::DataFrame;
using types::DTypeKind;
using types::IndexLabel;

namespace {
namespace pivot_table_paths_local {

bool is_int64_column(const DataFrame& frame, const std::string& name) {
  const columnar::Column* column = frame::frame_column(frame, name);
  return column != nullptr && column_is_int64(*column);
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// First row position of each display text of a key column: one text per distinct value,
// the groups coming in order of first appearance.
std::unordered_map<std::string, std::uint64_t> first_positions(const DataFrame& kept, const std::string& name) {
  const std::vector<std::string_view> names = frame::frame_column_names(kept);
  const auto found = std::find(names.begin(), names.end(), name);
  const std::uint64_t position[] = {static_cast<std::uint64_t>(found - names.begin())};
  const frame::RowGroupCounts groups = frame::frame_row_group_counts(kept, position, /*dropna=*/false);
  const columnar::Column& column = *frame::frame_column(kept, name);
  std::unordered_map<std::string, std::uint64_t> first;
  for (const std::uint64_t r : groups.first_rows) {
    const std::optional<types::Scalar> cell = columnar::column_scalar_at(column, r);
    first.try_emplace(cell ? types::label_to_string(types::scalar_to_index_label(*cell)) : std::string("NaN"), r);
  }
  return first;
}

// Positions 0..n-1 stably ordered by each text's first appearance, unknown texts last.
std::vector<std::uint64_t> appearance_order(const std::vector<std::string>& texts,
                                            const std::unordered_map<std::string, std::uint64_t>& first) {
  std::vector<std::uint64_t> order(texts.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  auto rank = [&](std::uint64_t i) {
    auto it = first.find(texts[i]);
    return it == first.end() ? std::numeric_limits<std::uint64_t>::max() : it->second;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return rank(a) < rank(b); });
  return order;
}

DataFrame in_appearance_order(DataFrame table, const DataFrame& kept, const std::string& row_key,
                              const std::string& column_key) {
  std::vector<std::string> row_texts;
  for (const IndexLabel& label : index::index_values_slice(table.index)) {
    row_texts.push_back(types::label_to_string(label));
  }
  table = frame::frame_take_rows_checked(table, appearance_order(row_texts, first_positions(kept, row_key)));
  const std::vector<std::string> names = frame::frame_column_names_owned(table);
  std::vector<std::string> ordered;
  for (std::uint64_t j : appearance_order(names, first_positions(kept, column_key))) {
    ordered.push_back(names[j]);
  }
  return frame::select_columns(table, ordered);
}

// The column axis without its outermost level (the one value label every column shares).
DataFrame without_outer_column_level(const DataFrame& table) {
  if (!table.column_multiindex || index::multiindex_nlevels(*table.column_multiindex) < 2) return table;
  const index::MultiIndex& mi = *table.column_multiindex;
  index::Levels rest(mi.levels.begin() + 1, mi.levels.end());
  index::LevelNames names(mi.names.begin() + 1, mi.names.end());
  if (rest.size() > 1) {
    return frame_with_column_multiindex(table, index::multiindex_new(std::move(rest), std::move(names)));
  }
  frame::NameList texts;
  for (const IndexLabel& label : rest.front()) texts.push_back(types::label_to_string(label));
  DataFrame renamed = frame::frame_set_column_names(table, std::move(texts));
  renamed.column_multiindex.reset();
  DataFrame out = frame_with_column_labels(std::move(renamed), rest.front());
  out.columns.name = names.empty() ? std::nullopt : names.front();
  return out;
}

}  // namespace pivot_table_paths_local
}  // namespace

nb::object pivot_groupby_agg(const PivotAggContext& context, nb::handle frame_object,
                             const std::vector<std::string>& keys) {
  nb::object key;
  if (keys.size() == 1) {
    IndexLabel label;
    {
      SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(frame_object);
      label = frame::frame_column_label(ref->value, keys.front());
    }
    key = label_to_py(label);
  } else {
    nb::list names;
    for (const std::string& k : keys) names.append(new_str(k));
    key = names;
  }
  nb::dict kwargs;
  kwargs["sort"] = nb::bool_(context.sort);
  kwargs["dropna"] = nb::bool_(context.dropna);
  kwargs["observed"] = nb::bool_(context.observed);
  nb::object grouped = py_call_method(frame_object, "groupby", nb::make_tuple(key), kwargs);
  nb::object selected = grouped.attr("__getitem__")(context.value_list);
  return selected.attr("agg")(context.aggfunc);
}

nb::object drop_all_missing(nb::handle obj, std::optional<int> axis) {
  nb::dict kwargs;
  kwargs["how"] = new_str("all");
  if (axis) kwargs["axis"] = nb::int_(*axis);
  return call_method_kwargs(obj, "dropna", kwargs);
}

nb::object drop_all_missing_columns(bool dropna, nb::handle obj) {
  if (!dropna) return nb::borrow(obj);
  return drop_all_missing(obj, 1);
}

nb::object pivot_grouped_path(const PivotPlan& plan) { return pivot_groupby_agg(plan.agg, plan.kept, plan.index_keys); }

nb::object pivot_single_pair_path(const PivotPlan& plan) {
  using namespace pivot_table_paths_local;
  const std::string& i = plan.index_keys.front();
  const std::string& c = plan.column_keys.front();
  const std::string& v = plan.value_names.front();
  const std::string f(str_utf8_view(plan.agg.aggfunc));
  std::optional<DataFrame> table;
  {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(plan.kept);
    const DataFrame& kept = ref->value;
    // A key or value naming no column is the KeyError the grouped routes give.
    for (const std::string* name : {&v, &i, &c}) {
      if (frame::frame_column(kept, *name) == nullptr) raise_key_error(*name);
    }
    try {
      DataFrame out = frame::pivot_table_pair(kept, v, i, c, f);
      if (const columnar::Column* key = frame::frame_column(kept, c)) {
        out = frame::retype_column_labels(std::move(out), key->dtype());
      }
      out.columns.name = index::label_name_from_str(c);
      const bool recast = one_of(f, {"count", "size"}) ||
                          (one_of(f, {"sum", "min", "max", "first", "last"}) && is_int64_column(kept, v));
      if (recast) {
        bool any_missing = false;
        for (std::uint64_t j = 0; j < frame::frame_shape(out).second && !any_missing; ++j) {
          any_missing = column_has_missing(*frame::frame_column_at(out, j));
        }
        if (!any_missing) out = frame::frame_astype_all(out, types::DType(DTypeKind::Int64));
      }
      if (!plan.args->sort) out = in_appearance_order(std::move(out), kept, i, c);
      table = std::move(out);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return new_dataframe_object(std::move(*table));
}

nb::object pivot_several_keys_path(const PivotPlan& plan) {
  using namespace pivot_table_paths_local;
  std::vector<std::string> keys = plan.index_keys;
  keys.insert(keys.end(), plan.column_keys.begin(), plan.column_keys.end());
  nb::object g = pivot_groupby_agg(plan.agg, plan.kept, keys);
  if (plan.agg.dropna) g = drop_all_missing(g, std::nullopt);
  // Without Series.unstack the one-column frame is unstacked and its value level dropped
  // afterwards: the same table.
  bool drop_value_level = false;
  if (plan.values_one_label) {
    IndexLabel label;
    {
      SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(plan.data);
      label = frame::frame_column_label(ref->value, plan.value_names.front());
    }
    nb::object selected = g.attr("__getitem__")(label_to_py(label));
    if (PyObject_HasAttrString(selected.ptr(), "unstack")) {
      g = selected;
    } else {
      nb::list one;
      one.append(label_to_py(label));
      g = g.attr("__getitem__")(one);
      drop_value_level = true;
    }
  }
  nb::list levels;
  for (std::size_t k = plan.index_keys.size(); k < keys.size(); ++k) levels.append(nb::int_(k));
  nb::dict kwargs;
  if (plan.args->fill_value.is_valid()) kwargs["fill_value"] = plan.args->fill_value;
  nb::object u = py_call_method(g, "unstack", nb::make_tuple(levels), kwargs);
  if (plan.agg.dropna) u = drop_all_missing(u, 1);
  std::optional<DataFrame> sorted;
  {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(u);
    try {
      DataFrame out = frame::frame_sort_rows_by_index(ref->value, true);
      sorted = drop_value_level ? without_outer_column_level(out) : std::move(out);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return new_dataframe_object(std::move(*sorted));
}

nb::object pivot_finish(const PivotPlan& plan, nb::object result, PivotPath path) {
  using namespace pivot_table_paths_local;
  const PivotTableArgs& p = *plan.args;
  if (p.dropna && path != PivotPath::SeveralKeys) {
    result = drop_all_missing(result, 0);
    if (path == PivotPath::SinglePair) result = drop_all_missing(result, 1);
  }
  if (p.fill_value.is_valid()) {
    const types::Scalar fill = py_to_engine_scalar(p.fill_value);
    std::optional<DataFrame> filled;
    {
      SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(result);
      bool recast = false;
      if (plan.value_names.size() == 1 && PyUnicode_Check(plan.agg.aggfunc.ptr()) && fill.is(types::ScalarTag::Int64)) {
        SharedRef<PyDataFrame> data = extract_shared<PyDataFrame>(plan.data);
        recast = is_int64_column(data->value, plan.value_names.front()) &&
                 one_of(str_utf8_view(plan.agg.aggfunc), {"sum", "min", "max", "first", "last", "count", "size"});
      }
      try {
        DataFrame out = frame::frame_fillna_scalar_columns(ref->value, fill);
        if (recast) out = frame::frame_astype_all(out, types::DType(DTypeKind::Int64));
        filled = std::move(out);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
    result = new_dataframe_object(std::move(*filled));
  }
  if (p.margins) return pivot_margins(plan, std::move(result));
  return drop_all_missing_columns(p.dropna, result);
}

}  // namespace qv::py
