#include "python/groupby/groupby_state.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/debug_text.h"
#include "python/errors/py_errors.h"
#include "frame/select/column_store_access.h"

#include "python/groupby/groupby_class.h"
#include "python/groupby/groupby_methods.h"
#include "python/module/class_catalogue.h"
#include "types/error.h"

namespace qv::py {

SharedRef<PyDataFrameGroupBy> borrow_groupby(nb::handle self) { return extract_shared<PyDataFrameGroupBy>(self); }
nb::object new_dataframe_groupby_object(PyDataFrameGroupBy state) { return new_object(std::move(state)); }
nb::object new_series_groupby_object(PySeriesGroupBy state) { return new_object(std::move(state)); }
nb::object new_grouped_window_object(PyGroupedWindow value) { return new_object(std::move(value)); }

PyDataFrameGroupBy clone_groupby_state(const PyDataFrameGroupBy& state) {
  return derive_groupby_state(state, frame::frame_clone(state.frame));
}

PyDataFrameGroupBy derive_groupby_state(const PyDataFrameGroupBy& state, frame::DataFrame frame) {
  PyDataFrameGroupBy out;
  out.frame = std::move(frame);
  out.key_columns = state.key_columns;
  out.key_names = state.key_names;
  out.unused_categories = state.unused_categories;
  out.selection = state.selection;
  out.group_cache = state.group_cache;
  out.label_source = state.label_source;
  out.as_index = state.as_index;
  out.sort = state.sort;
  out.dropna = state.dropna;
  out.group_keys = state.group_keys;
  return out;
}

frame::FrameGrouping py_frame_groupby(const PyDataFrameGroupBy& state) {
  if (state.key_names.size() != state.key_columns.size()) {
    throw frame::FrameError::compatibility_rejected(
        fmt::format("groupby: {} key names for {} keys", state.key_names.size(), state.key_columns.size()));
  }
  frame::FrameGrouping g = frame::frame_groupby(state.frame, state.key_columns, state.as_index, state.sort, state.dropna);
  // A key without a shown name gives results no name; its private column's never shows.
  for (std::size_t k = 0; k < g.key_names.size(); ++k) g.key_names[k] = state.key_names[k];
  return g;
}

bool is_private_key(const PyDataFrameGroupBy& state, std::size_t k) {
  const auto& name = state.key_names[k];
  return !name || name->text != state.key_columns[k];
}

std::vector<std::string> public_column_names(const PyDataFrameGroupBy& state) {
  std::vector<std::string> out;
  for (std::string_view name : frame::frame_column_names(state.frame)) {
    bool hidden = false;
    for (std::size_t k = 0; k < state.key_columns.size(); ++k) {
      if (state.key_columns[k] == name && is_private_key(state, k)) hidden = true;
    }
    if (!hidden) out.emplace_back(name);
  }
  return out;
}

bool is_key_column(const PyDataFrameGroupBy& state, std::string_view name) {
  return std::find(state.key_columns.begin(), state.key_columns.end(), name) != state.key_columns.end();
}

bool has_keyword_items(nb::handle kwargs) {
  return kwargs.is_valid() && PyDict_Check(kwargs.ptr()) && PyDict_Size(kwargs.ptr()) > 0;
}

std::vector<std::string> groupby_value_columns(const PyDataFrameGroupBy& state) {
  std::vector<std::string> out;
  for (std::string_view name : frame::frame_column_names(state.frame)) {
    if (!is_key_column(state, name)) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> numeric_value_columns(const PyDataFrameGroupBy& state) {
  using types::DTypeKind;
  std::vector<std::string> out;
  for (std::string_view name : frame::frame_column_names(state.frame)) {
    if (is_key_column(state, name)) {
      out.emplace_back(name);
      continue;
    }
    const frame::Column* col = frame::frame_column(state.frame, name);
    if (col == nullptr) continue;
    switch (col->dtype().kind()) {
      case DTypeKind::BoolNullable:
      case DTypeKind::Int64:
      case DTypeKind::Int64Nullable:
      case DTypeKind::Float64:
      case DTypeKind::Float64Nullable: out.emplace_back(name); break;
      case DTypeKind::Bool:
        if (!columnar::column_has_nulls(*col)) out.emplace_back(name);
        break;
      default: break;
    }
  }
  return out;
}

PyDataFrameGroupBy numeric_only_state(const PyDataFrameGroupBy& state) {
  const std::vector<std::string> names = numeric_value_columns(state);
  return derive_groupby_state(state, frame::select_columns(state.frame, names));
}
index::LabelName groupby_column_name(const PyDataFrameGroupBy& state, std::string_view column) {
  if (state.label_source && column.find(kLabelSeparator) != std::string_view::npos) {
    // Each pair is replaced everywhere, in list order, on the previous result.
    std::string text(column);
    for (const auto& [encoded, label] : state.label_source->pairs) {
      for (std::size_t at = text.find(encoded); at != std::string::npos; at = text.find(encoded, at + label.size())) {
        text.replace(at, encoded.size(), label);
      }
    }
    // The caller's frame keeps the typed label (an integer column label reads back as one).
    if (frame::frame_column(state.label_source->frame, text) != nullptr)
      return frame::column_label_name(state.label_source->frame, text);
    return index::label_name_from_string(text);
  }
  return frame::column_label_name(state.frame, column);
}

std::vector<std::string> expand_label_source(const PyDataFrameGroupBy& state, std::string_view label) {
  std::vector<std::string> out;
  if (!state.label_source) return out;
  for (const auto& [encoded, text] : state.label_source->pairs) {
    if (text == label) out.push_back(encoded);
  }
  return out;
}
void refuse_unused_categories(const PyDataFrameGroupBy& state, std::string_view label) {
  if (state.unused_categories.empty()) return;
  raise_not_supported(fmt::format(
      "DataFrameGroupBy.{} with observed=False over unused categories (their empty groups would add rows)", label));
}
void refuse_numba_engine(std::string_view call_form, std::optional<std::string_view> engine) {
  if (engine && *engine == "numba") raise_not_supported(fmt::format("{}(engine='numba')", call_form));
}
std::uint64_t check_groupby_ddof(std::string_view call_form, std::int64_t ddof) {
  if (ddof < 0) raise_not_supported(fmt::format("{}(ddof={})", call_form, ddof));
  return static_cast<std::uint64_t>(ddof);
}
void groupby_axis(std::string_view class_name, std::string_view method, nb::handle axis, bool quiet_zero) {
  if (!axis.is_valid()) return;
  const bool frame_class = class_name == "DataFrameGroupBy";
  int resolved = -1;  // unknown
  bool integer = false;
  if (PyLong_Check(axis.ptr())) {
    int overflow = 0;
    const long v = PyLong_AsLongAndOverflow(axis.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    integer = true;
    if (overflow == 0 && (v == 0 || v == 1)) resolved = static_cast<int>(v);
  } else if (PyUnicode_Check(axis.ptr())) {
    const std::string_view text = arg_str(axis, "axis");
    if (text == "index" || text == "rows") resolved = 0;
    if (text == "columns" && frame_class) resolved = 1;
  }
  if (resolved == 1 && !frame_class) resolved = -1;
  if (resolved == 0) {
    if (quiet_zero && integer) return;
    warn_future(fmt::format("The 'axis' keyword in {}.{} is deprecated and will be removed in a future version. "
                            "Call without passing 'axis' instead.",
                            class_name, method));
    return;
  }
  if (resolved == 1) {
    warn_future(fmt::format("{}.{} with axis=1 is deprecated and will be removed in a future version. "
                            "Operate on the un-grouped DataFrame instead",
                            class_name, method));
    raise_not_supported(fmt::format("{}.{}(axis=1)", class_name, method));
  }
  nb::str text = nb::str(axis);
  raise_value_error(fmt::format("No axis named {} for object type {}", text.c_str(), frame_class ? "DataFrame" : "Series"));
}
namespace {
namespace groupby_core_local {

nb::object groupby_ndim(nb::handle self) {
  borrow_groupby(self);
  return nb::int_(2);
}

PyGetSetDef kCoreGetters[] = {
    QV_GROUPBY_GETTER("ndim", groupby_ndim, "The number of dimensions of the grouped data: 2."),
};

}  // namespace groupby_core_local
}  // namespace

std::span<PyMethodDef> groupby_core_methods() { return {}; }
std::span<PyGetSetDef> groupby_core_getters() { return groupby_core_local::kCoreGetters; }

nb::object groupby_repr(nb::handle self) {
  SharedRef<PyDataFrameGroupBy> state = borrow_groupby(self);
  std::string text = "DataFrameGroupBy(by=[";
  for (std::size_t k = 0; k < state->key_columns.size(); ++k) {
    if (k > 0) text += ", ";
    text += quoted_debug_text(state->key_columns[k]);
  }
  text += "])";
  return nb::str(text.data(), text.size());
}

nb::handle build_series_groupby_class() {
  auto cls = catalogue::start_class<PySeriesGroupBy>(ClassId::SeriesGroupBy, false, false,
                                                     "Python wrapper for Quorvin SeriesGroupBy.");
  cls.def("__repr__", [](nb::handle self) {
    SharedRef<PySeriesGroupBy> state = extract_shared<PySeriesGroupBy>(self);
    std::string text = fmt::format("SeriesGroupBy(series={}, by={})", state->values.name.text, state->key.name.text);
    return nb::str(text.data(), text.size());
  });
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
