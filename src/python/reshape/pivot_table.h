// The Python-layer work behind pivot_table, DataFrame.pivot_table and crosstab. The core
// resolves the arguments and picks a path; the paths, the finishing steps and the margins
// call the module's own methods by name, so they behave like user code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "python/convert/to_column.h"
#include "python/frame/frame_class.h"

namespace qv::py {

namespace nb = nanobind;

// Absent arguments (None included) are invalid handles.
struct PivotTableArgs {
  nb::handle values, index, columns, aggfunc, fill_value;
  bool margins = false;
  bool dropna = true;
  std::string margins_name = "All";
  std::optional<bool> observed;
  bool sort = true;
};

// The pivot table of the DataFrame object `data` as a new object.
nb::object pivot_table_core(nb::handle data, const PivotTableArgs& args);

// ---- shared by the core, its paths and the margins ----

// 1 for each row whose value is missing (null, a float NaN, a NaT), else 0.
std::vector<std::uint8_t> column_missing_rows(const columnar::Column& column);

// A key argument as column-name texts: None gives none, a str one, a list its items' texts,
// another list-like the text of its first label.
std::vector<std::string> pivot_key_names(const frame::DataFrame& data, nb::handle arg);
// `data` itself unless dropna and some row misses a value in one of the named key columns;
// then a new DataFrame object of the other rows.
nb::object drop_rows_missing_keys(bool dropna, nb::handle data, const std::vector<std::string>& keys);

// What the grouped aggregation needs of the call.
struct PivotAggContext {
  bool sort = true;
  bool dropna = true;
  bool observed = false;
  nb::object value_list;  // a Python list of the value names
  nb::handle aggfunc;
};
// frame_object.groupby(key, sort=, dropna=, observed=)[value_list].agg(aggfunc).
nb::object pivot_groupby_agg(const PivotAggContext& context, nb::handle frame_object,
                             const std::vector<std::string>& keys);
// obj.dropna(how="all", axis=1) with dropna, else obj.
nb::object drop_all_missing_columns(bool dropna, nb::handle obj);
// obj.dropna(how="all"[, axis=axis]).
nb::object drop_all_missing(nb::handle obj, std::optional<int> axis);

// The resolved call the paths work from.
struct PivotPlan {
  nb::handle data;  // the DataFrame object of the call
  nb::object kept;  // data after dropping the rows with missing keys
  std::vector<std::string> index_keys, column_keys, value_names;
  PivotAggContext agg;
  const PivotTableArgs* args = nullptr;
  bool values_one_label = false;  // `values` given as one label (not None, a list or a tuple)
};
nb::object pivot_grouped_path(const PivotPlan& plan);
nb::object pivot_single_pair_path(const PivotPlan& plan);
nb::object pivot_several_keys_path(const PivotPlan& plan);
enum class PivotPath : std::uint8_t { Grouped, SinglePair, SeveralKeys };
// Missing rows and columns, fill and integer recast, then the margins or the final column drop.
nb::object pivot_finish(const PivotPlan& plan, nb::object result, PivotPath path);
// The totals row (and column) of a finished table.
nb::object pivot_margins(const PivotPlan& plan, nb::object table);

// ---- array-like keys ----

struct PivotKeyColumns {
  frame::DataFrame frame;
  std::vector<PivotKeyRename> record;
  nb::object index, columns;  // None when absent
};
// Nothing when no key of `index` or `columns` is array-like; else the data copy holding
// the keys as private columns and the arguments naming them.
std::optional<PivotKeyColumns> pivot_key_columns(const frame::DataFrame& data, nb::handle index, nb::handle columns);
// The private key names among the result's axis and level names replaced by the keys' own.
frame::DataFrame restore_pivot_key_names(frame::DataFrame result, const std::vector<PivotKeyRename>& record);

// ---- crosstab ----

nb::object normalize_table(nb::handle table, std::string_view mode);
nb::object normalize_table_with_margins(nb::handle table, std::string_view mode, std::string_view margins_name);

struct CrosstabArgs {
  nb::handle index, columns, values, aggfunc, normalize;  // invalid when absent or None
  std::optional<std::vector<std::string>> rownames, colnames;
  bool margins = false;
  std::string margins_name = "All";
  bool dropna = true;
};
nb::object crosstab_impl(const CrosstabArgs& args);

// DataFrame.dropna and DataFrame.fillna in their least forms.
void define_frame_missing_values(FrameClass& cls);

}  // namespace qv::py
