// Group keys of DataFrame.groupby as key columns of a copy of the frame.
#include "python/groupby/groupby_keys.h"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_store_access.h"
#include "frame/select/series_reindex_select.h"
#include "frame/groupby/series_grouping.h"
#include "python/convert/py_str.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/private_names.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/level_args.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace groupby_keys_local {

using frame::Column;

std::vector<nb::object> items_of(nb::handle obj) {
  std::vector<nb::object> out;
  if (PyList_Check(obj.ptr())) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj.ptr()); ++i) out.push_back(nb::borrow(PyList_GET_ITEM(obj.ptr(), i)));
  } else {
    out.push_back(nb::borrow(obj));
  }
  return out;
}

Column column_of_scalars(std::vector<types::Scalar> values) {
  try {
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

Column column_of_labels(std::span<const types::IndexLabel> labels) {
  std::vector<types::Scalar> values;
  values.reserve(labels.size());
  for (const types::IndexLabel& l : labels) values.push_back(label_to_scalar(l));
  return column_of_scalars(std::move(values));
}

// Whether the Series' row labels are the frame's, label by label.
bool same_row_labels(const index::Index& a, const index::Index& b) {
  const auto x = index::index_values_slice(a);
  const auto y = index::index_values_slice(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!types::label_eq(x[i], y[i])) return false;
  }
  return true;
}

[[noreturn]] void raise_length(std::uint64_t key_len, std::uint64_t rows) {
  raise_value_error(fmt::format("Length of grouper ({}) and axis ({}) must be same length", key_len, rows));
}

struct KeyValues {
  Column column;
  std::optional<index::LabelName> shown;
};

// The values of a key that is not a column, one per row.
KeyValues key_values(const frame::DataFrame& frame, nb::handle key) {
  const std::uint64_t rows = index::index_len(frame.index);
  if (const PySeries* s = downcast<PySeries>(key)) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(key);
    const frame::Series& series = ref->value;
    std::optional<index::LabelName> shown;
    if (!series.name.text.empty() || series.name.label) shown = index::label_name_clone(series.name);
    if (same_row_labels(series.index, frame.index)) return {series.values, std::move(shown)};
    try {
      frame::Series aligned = frame::series_reindex(series, frame.index);
      return {aligned.values, std::move(shown)};
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
    (void)s;
  }
  if (std::optional<std::vector<types::IndexLabel>> labels = index_object_labels(key)) {
    if (labels->size() != rows) raise_length(labels->size(), rows);
    std::optional<index::LabelName> shown;
    nb::object name = nb::steal(PyObject_GetAttrString(key.ptr(), "name"));
    if (!name.is_valid()) PyErr_Clear();
    else if (!name.is_none()) shown = index::label_name_from_string(py_str_text(name));
    return {column_of_labels(*labels), std::move(shown)};
  }
  if (PyCallable_Check(key.ptr())) {
    std::vector<types::Scalar> values;
    values.reserve(rows);
    for (const nb::object& label : py_row_labels(frame)) {
      nb::object out = nb::steal(PyObject_CallOneArg(key.ptr(), label.ptr()));
      if (!out.is_valid()) throw nb::python_error();
      values.push_back(py_to_engine_scalar(out));
    }
    return {column_of_scalars(std::move(values)), std::nullopt};
  }
  std::optional<Column> column = py_to_engine_column(key);
  if (!column) {
    nb::object items = nb::steal(PySequence_List(key.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    column = py_to_engine_column(items);
    if (!column) {
      std::vector<types::Scalar> values;
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
        values.push_back(py_to_engine_scalar(PyList_GET_ITEM(items.ptr(), i)));
      }
      column = column_of_scalars(std::move(values));
    }
  }
  const std::uint64_t n = columnar::column_len(*column);
  if (n != rows) raise_length(n, rows);
  return {std::move(*column), std::nullopt};
}

bool is_label_key(nb::handle key) {
  PyObject* p = key.ptr();
  if (PyUnicode_Check(p) || PyBool_Check(p) || PyLong_Check(p) || PyFloat_Check(p) || PyTuple_Check(p)) return true;
  return !PyCallable_Check(p) && !PyObject_HasAttrString(p, "__len__") && !PyObject_HasAttrString(p, "__iter__");
}

frame::DataFrame with_column(const frame::DataFrame& frame, const std::string& name, Column column) {
  try {
    return frame::frame_set_column(frame, name, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace groupby_keys_local
}  // namespace

GroupbyKeys resolve_groupby_keys(const frame::DataFrame& given, nb::handle by, bool by_name_texts) {
  using namespace groupby_keys_local;
  GroupbyKeys out{frame::frame_clone(given), {}, {}, {}};
  const std::vector<nb::object> keys = items_of(by);
  for (std::size_t p = 0; p < keys.size(); ++p) {
    const nb::object& key = keys[p];
    // Name texts (what the method hands on) find their column by text alone; a str the
    // caller gave must match the column's own label ("0" does not name a column 0).
    std::optional<std::string> text;
    if (by_name_texts && PyUnicode_Check(key.ptr())) {
      std::string t = py_str_text(key);
      if (frame::frame_column(given, t) != nullptr) text = std::move(t);
    } else {
      text = column_text_for_key(given, key);
    }
    if (text) {
      out.shown_names.emplace_back(frame::column_label_name(given, *text));
      out.source_columns.emplace_back(*text);
      out.key_names.push_back(std::move(*text));
      continue;
    }
    if (is_label_key(key)) {
      set_error_with_arg(PyExc_KeyError, key);
      throw nb::python_error();
    }
    KeyValues values = key_values(given, key);
    std::string name = untaken_column_name(out.frame, fmt::format("__qv_groupby_key_{}__", p));
    out.frame = with_column(out.frame, name, std::move(values.column));
    out.shown_names.push_back(std::move(values.shown));
    out.source_columns.emplace_back(std::nullopt);
    out.key_names.push_back(std::move(name));
  }
  return out;
}

GroupbyKeys resolve_groupby_levels(const frame::DataFrame& given, nb::handle level) {
  using namespace groupby_keys_local;
  GroupbyKeys out{frame::frame_clone(given), {}, {}, {}};
  for (const nb::object& item : items_of(level)) {
    // A row MultiIndex may be held by the frame or by its index (stack and keyed concat give the latter).
    if (const index::MultiIndex* held = frame::frame_row_multiindex(given)) {
      const index::MultiIndex& mi = *held;
      const std::uint64_t pos = resolve_level(item, mi);
      std::string name = untaken_column_name(out.frame, fmt::format("__qv_groupby_level_{}__", pos));
      out.frame = with_column(out.frame, name, column_of_labels(mi.levels[pos]));
      std::optional<index::LabelName> shown;
      if (pos < mi.names.size() && mi.names[pos]) shown = index::label_name_clone(*mi.names[pos]);
      out.shown_names.push_back(std::move(shown));
      out.source_columns.emplace_back(std::nullopt);
      out.key_names.push_back(std::move(name));
      continue;
    }
    // Names the flat axis itself, or raises the level error.
    (void)resolve_flat_level(item, given.index, nullptr);
    std::string name = untaken_column_name(out.frame, "__qv_groupby_level__");
    out.frame = with_column(out.frame, name, column_of_labels(index::index_values_slice(given.index)));
    std::optional<index::LabelName> shown;
    if (given.index.name()) shown = index::label_name_clone(*given.index.name());
    out.shown_names.push_back(std::move(shown));
    out.source_columns.emplace_back(std::nullopt);
    out.key_names.push_back(std::move(name));
  }
  return out;
}

void check_hashable_key_column(const frame::Column& column) {
  // Typed backings hold no Python values.
  if (columnar::column_f64_slice(column) || columnar::column_i64_slice(column) ||
      columnar::column_bool_slice(column) || columnar::column_category_codes_view(column)) {
    return;
  }
  if (auto view = columnar::column_utf8_view(column); view && !columnar::column_utf8_has_non_text(column)) return;
  for (const types::Scalar& v : columnar::column_values(column)) {
    if (!v.is(types::ScalarTag::Object)) continue;
    nb::object obj = engine_scalar_to_py(v);
    if (PyObject_Hash(obj.ptr()) == -1) throw nb::python_error();
  }
}

std::vector<types::Scalar> check_category_key(const frame::DataFrame& frame, const std::vector<std::string>& keys,
                                              std::optional<bool> observed) {
  std::size_t categorical = 0;
  const frame::Column* only = nullptr;
  for (const std::string& key : keys) {
    const frame::Column* c = frame::frame_column(frame, key);
    if (c != nullptr && c->categories() != nullptr) {
      ++categorical;
      only = c;
    }
  }
  std::vector<types::Scalar> unused;
  if (categorical == 0 || observed == true) return unused;
  if (!observed) {
    warn_future(
        "The default of observed=False is deprecated and will be changed to True in a future version of dizuro. "
        "Pass observed=False to retain current behavior or observed=True to adopt the future default and silence "
        "this warning.");
  }
  if (keys.size() > 1) {
    raise_not_supported(
        "groupby over several keys, one a category, with observed=False (dizuro adds the unused combinations)");
  }
  absl::flat_hash_set<types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq> held;
  for (const types::Scalar& v : columnar::column_values(*only)) held.insert(frame::label_from_scalar(v));
  for (const types::Scalar& c : only->categories()->categories) {
    if (!held.contains(frame::label_from_scalar(c))) unused.push_back(c);
  }
  return unused;
}

void prepare_groupby_frame(const frame::DataFrame& frame, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (frame::column_name_count(frame, key) > 1) {
      raise_value_error(fmt::format("Grouper for '{}' not 1-dimensional", key));
    }
  }
}

}  // namespace qv::py
