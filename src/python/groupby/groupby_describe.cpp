// DataFrameGroupBy.describe: every group's rows described by DataFrame.describe, the
// statistics then laid out one row per group under (column, statistic).
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_state.h"
#include "python/groupby/grouped_ops.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace groupby_describe_local {

using frame::DataFrame;
using types::IndexLabel;

// A copy of the engine frame of a DataFrame result, or the binding's conversion error.
DataFrame description_frame(nb::handle obj) {
  PyDataFrame* value = downcast<PyDataFrame>(obj);
  if (value == nullptr) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'DataFrame'", Py_TYPE(obj.ptr())->tp_name));
  }
  SharedRef<PyDataFrame> ref = borrow_shared(*value);
  return frame::frame_clone(ref->value);
}

void add_first_seen(std::vector<std::string>& seen, std::string_view name) {
  for (const std::string& s : seen) {
    if (s == name) return;
  }
  seen.emplace_back(name);
}

}  // namespace groupby_describe_local
}  // namespace

nb::dict describe_kwargs(nb::handle percentiles, nb::handle include, nb::handle exclude) {
  nb::dict out;
  if (percentiles.is_valid()) out["percentiles"] = percentiles;
  if (include.is_valid()) out["include"] = include;
  if (exclude.is_valid()) out["exclude"] = exclude;
  return out;
}

frame::DataFrame unstacked_stats(const std::vector<std::optional<frame::Series>>& described, const index::Index& groups) {
  // The statistics in first-seen order across the groups' descriptions.
  std::vector<types::IndexLabel> stats;
  for (const auto& series : described) {
    if (!series) continue;
    for (const types::IndexLabel& label : index::index_values_slice(series->index)) {
      bool seen = false;
      for (const types::IndexLabel& s : stats) seen = seen || types::label_eq(s, label);
      if (!seen) stats.push_back(label);
    }
  }
  if (described.size() != index::index_len(groups)) {
    throw frame::FrameError::compatibility_rejected("describe: one description per group is needed");
  }
  std::vector<std::pair<std::string, frame::Column>> columns;
  frame::NameList names;
  for (const types::IndexLabel& stat : stats) {
    std::vector<types::Scalar> cells;
    cells.reserve(described.size());
    for (const auto& series : described) {
      std::optional<types::Scalar> cell;
      if (series) {
        const auto labels = index::index_values_slice(series->index);
        for (std::uint64_t i = 0; i < labels.size(); ++i) {
          if (types::label_eq(labels[i], stat)) {
            cell = columnar::column_scalar_at(series->values, i);
            break;
          }
        }
      }
      cells.push_back(cell ? std::move(*cell) : types::Scalar::null(types::NullKind::NaN));
    }
    std::string name = types::label_to_string(stat);
    names.push_back(name);
    columns.emplace_back(std::move(name), columnar::column_from_scalars(std::move(cells)));
  }
  return frame::frame_from_store(index::index_clone(groups), std::nullopt,
                                 frame::column_store_from_pairs(std::move(columns)), std::move(names), std::nullopt);
}

nb::object groupby_describe_method(nb::handle self, nb::handle args, nb::handle kwargs) {
  using namespace groupby_describe_local;
  static const Signature sig("describe", {pos("percentiles"), pos("include"), pos("exclude")});
  BoundArgs a = sig.bind(args, kwargs);
  PyDataFrameGroupBy state = [&] {
    SharedRef<PyDataFrameGroupBy> ref = borrow_groupby(self);
    return clone_groupby_state(*ref);
  }();
  refuse_unused_categories(state, "describe");
  if (state.key_columns.size() > 1) raise_not_supported("DataFrameGroupBy.describe over several keys");
  const auto given = [&](std::size_t i) { return a.present(i) ? a[i] : nb::handle(); };
  nb::dict describe_args = describe_kwargs(given(0), given(1), given(2));

  const DataFrame values =
      with_engine_errors([&] { return frame::select_columns(state.frame, groupby_value_columns(state)); });
  const std::vector<GroupEntry> groups = groupby_groups(state, false);

  std::vector<DataFrame> descriptions;
  std::vector<IndexLabel> keys;
  descriptions.reserve(groups.size());
  nb::object no_args = nb::steal(PyTuple_New(0));
  for (const GroupEntry& group : groups) {
    DataFrame rows = with_engine_errors([&] { return frame::frame_take_rows_checked(values, group.rows); });
    nb::object obj = new_dataframe_object(std::move(rows));
    nb::object described = py_call_method(obj, "describe", no_args, describe_args);
    descriptions.push_back(description_frame(described));
    keys.push_back(group.key);
  }

  index::Index group_index = index::index_new(std::move(keys));
  // The name results show for the key; an unnamed key gives none (its private column's never shows).
  if (state.key_names.front()) group_index.set_name(index::label_name_clone(*state.key_names.front()));

  std::vector<std::string> columns;
  for (const DataFrame& d : descriptions) {
    for (std::string_view name : frame::frame_column_names(d)) add_first_seen(columns, name);
  }

  nb::list blocks;
  std::vector<std::string> block_keys;
  for (const std::string& column : columns) {
    std::vector<std::optional<frame::Series>> per_group;
    per_group.reserve(descriptions.size());
    for (const DataFrame& d : descriptions) {
      const frame::Column* c = frame::frame_column(d, column);
      if (c == nullptr) {
        per_group.emplace_back(std::nullopt);
        continue;
      }
      per_group.emplace_back(with_engine_errors(
          [&] { return frame::series_new_named_ref(column, index::index_clone(d.index), *c); }));
    }
    DataFrame block = with_engine_errors([&] { return unstacked_stats(per_group, group_index); });
    blocks.append(new_dataframe_object(std::move(block)));
    block_keys.push_back(name_text(groupby_column_name(state, column)));
  }
  return call_module_concat(blocks, block_keys);
}

}  // namespace qv::py
