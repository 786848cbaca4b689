// Column selection of a DataFrameGroupBy: by subscript and by attribute access. One column
// gives a SeriesGroupBy grouped by the same keys; a list gives a narrower DataFrameGroupBy.
#include <Python.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/series_grouping.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/series.h"
#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_class.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_state.h"
#include "python/indexing/indexing_keys.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace groupby_selection_local {

constexpr std::string_view kSelectionMessage =
    "groupby column selection must be a column name or a list of column names";

// The Python item as a column text against `frame`, or its own text when it names none
// (the selection then reports it missing).
std::string item_column_text(const frame::DataFrame& frame, nb::handle item) {
  if (PyUnicode_Check(item.ptr())) return std::string(arg_str(item, "key"));
  const types::IndexLabel label = py_to_index_label(item);
  if (auto text = column_text_for_label(frame, label)) return *text;
  if (label.is(types::IndexLabelKind::Int64)) {
    if (auto text = column_text_for_label(frame, types::IndexLabel::float64(static_cast<double>(label.as_int64()))))
      return *text;
  }
  return label.is(types::IndexLabelKind::Utf8) ? label.as_utf8() : types::label_to_string(label);
}

bool is_list_like(nb::handle key) {
  PyObject* k = key.ptr();
  if (PyUnicode_Check(k) || PyBytes_Check(k) || PyTuple_Check(k)) return false;
  if (PyList_Check(k) || downcast<PySeries>(key) != nullptr) return true;
  const int sized = PyObject_HasAttrString(k, "__len__");
  return sized == 1;
}

// The names expanded through the label source, later repeats dropped.
std::vector<std::string> expand_names(const PyDataFrameGroupBy& state, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  const auto keep = [&](std::string name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  for (const std::string& name : names) {
    std::vector<std::string> encoded = expand_label_source(state, name);
    if (encoded.empty()) {
      keep(name);
    } else {
      for (std::string& e : encoded) keep(std::move(e));
    }
  }
  return out;
}

nb::object select_list(const PyDataFrameGroupBy& state, const std::vector<std::string>& names) {
  return select_groupby_columns(state, expand_names(state, names));
}

nb::object select_one(const PyDataFrameGroupBy& state, std::string_view name) {
  return new_series_groupby_object(frame_groupby_select(state, name));
}

}  // namespace groupby_selection_local
}  // namespace

frame::Series group_frame_column(const PyDataFrameGroupBy& state, std::string_view name) {
  const frame::Column* column = frame::frame_column(state.frame, name);
  if (column == nullptr) raise_key_error(fmt::format("Column not found: {}", name));
  return frame::series_new(groupby_column_name(state, name), frame::frame_row_index(state.frame),
                           columnar::column_clone(*column));
}

nb::object select_groupby_columns(const PyDataFrameGroupBy& state, std::vector<std::string> names) {
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (frame::frame_column(state.frame, name) == nullptr) missing.push_back(fmt::format("'{}'", name));
  }
  if (!missing.empty()) raise_key_error(fmt::format("Columns not found: {}", fmt::join(missing, ", ")));
  std::vector<std::string> selection;
  for (std::string& name : names) {
    if (std::find(selection.begin(), selection.end(), name) == selection.end()) selection.push_back(std::move(name));
  }
  std::vector<std::string> kept = state.key_columns;
  for (const std::string& name : selection) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
  }
  PyDataFrameGroupBy out = derive_groupby_state(state, frame::select_columns(state.frame, kept));
  out.selection = std::move(selection);
  return new_dataframe_groupby_object(std::move(out));
}

PySeriesGroupBy frame_groupby_select(const PyDataFrameGroupBy& state, std::string_view name) {
  using namespace groupby_selection_local;
  PySeriesGroupBy out;
  out.values = group_frame_column(state, name);
  out.sort = state.sort;
  out.as_index = state.as_index;
  out.group_keys = state.group_keys;
  if (state.key_columns.size() == 1 && state.dropna) {
    // The keys themselves, sharing this groupby's group cache.
    const frame::Series key_column = group_frame_column(state, state.key_columns[0]);
    index::LabelName key_name = state.key_names.empty() || !state.key_names[0]
                                    ? index::label_name_from_str("")
                                    : index::label_name_clone(*state.key_names[0]);
    out.key = frame::series_new(std::move(key_name), key_column.index, key_column.values);
    out.unused_categories = state.unused_categories;
    out.group_cache = state.group_cache;
    return out;
  }
  if (!state.unused_categories.empty()) {
    raise_not_supported(
        "selecting a column from DataFrame.groupby(dropna=False) by a category key with unused categories");
  }
  // Per-row group codes into a table of the group keys.
  const frame::FrameGrouping grouping = py_frame_groupby(state);
  frame::GroupRowCodes codes = frame::group_row_labels(grouping);
  index::Index key_table = std::move(codes.labels);
  if (state.key_columns.size() == 1) {
    if (state.key_names.size() == 1 && state.key_names[0]) key_table.set_name(index::label_name_clone(*state.key_names[0]));
    if (const frame::Column* key = frame::frame_column(state.frame, state.key_columns[0])) {
      if (auto categorical = categorical_key_index(key_table, *key)) key_table = std::move(*categorical);
    }
  }
  out.key = frame::series_new_named_str("", frame::frame_row_index(state.frame), std::move(codes.codes));
  out.key_table = std::move(key_table);
  out.group_cache = std::make_shared<frame::SeriesGroupIdsCell>();
  return out;
}

nb::object groupby_getitem(nb::handle self, nb::handle key) {
  using namespace groupby_selection_local;
  SharedRef<PyDataFrameGroupBy> state = borrow_groupby(self);
  if (is_list_like(key)) {
    const frame::DataFrame& names_frame = state->label_source ? state->label_source->frame : state->frame;
    std::vector<std::string> names;
    for (nb::handle item : nb::iter(key)) names.push_back(item_column_text(names_frame, item));
    return select_list(*state, names);
  }
  if (PyUnicode_Check(key.ptr())) {
    const std::string_view name = arg_str(key, "key");
    if (!expand_label_source(*state, name).empty()) return select_list(*state, {std::string(name)});
    return select_one(*state, name);
  }
  if (PyTuple_Check(key.ptr())) {
    std::vector<std::string> names;
    for (nb::handle item : nb::borrow<nb::tuple>(key)) {
      if (!PyUnicode_Check(item.ptr())) raise_type_error(kSelectionMessage);
      names.emplace_back(arg_str(item, "key"));
    }
    return select_list(*state, names);
  }
  raise_type_error(kSelectionMessage);
}

nb::object groupby_getattr(nb::handle self, nb::handle name_obj) {
  using namespace groupby_selection_local;
  const std::string_view name = arg_str(name_obj, "name");
  SharedRef<PyDataFrameGroupBy> state = borrow_groupby(self);
  if (frame::frame_column(state->frame, name) != nullptr) return select_one(*state, name);
  if (!expand_label_source(*state, name).empty()) return select_list(*state, {std::string(name)});
  raise_attribute_error(fmt::format("'DataFrameGroupBy' object has no attribute '{}'", name));
}

}  // namespace qv::py
