// DataFrame.groupby: `by`, `level` or a Grouper become key columns of a copy of the
// frame, held by a new DataFrameGroupBy (a Resampler for a frequency Grouper).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/frequency_bins.h"
#include "frame/groupby/series_grouping.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/series.h"
#include "frame/model/set_columns.h"
#include "frame/reshape/reshape_axes.h"
#include "frame/select/column_store_access.h"
#include "index/label_name.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_numpy_members.h"
#include "python/frame/frame_support_methods.h"
#include "python/groupby/groupby_keys.h"
#include "python/groupby/groupby_state.h"
#include "python/indexing/column_key_names.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/window/window_builders.h"

namespace qv::py {

namespace {
namespace frame_groupby_method_local {

struct Flags {
  bool as_index = true;
  bool sort = true;
  bool group_keys = true;
  std::optional<bool> observed;
  bool dropna = true;
};

// A frame whose column labels repeat is grouped under unique encoded names; the label
// source keeps the frame and the (encoded, label) pairs to turn results back.
std::shared_ptr<const GroupLabelSource> encode_repeated_labels(const frame::DataFrame& given,
                                                               frame::DataFrame& grouped) {
  if (!frame::frame_has_duplicate_column_names(given)) return nullptr;
  const frame::NameList names = frame::frame_column_names_owned(given);
  NameCounts counts;
  for (const std::string& name : names) ++counts[name];
  std::vector<std::string> unique;
  auto pairs = dedupe_group_names(names, counts, 0, unique);
  grouped = frame::frame_set_column_names(given, std::move(unique));
  return std::make_shared<const GroupLabelSource>(GroupLabelSource{frame::frame_clone(given), std::move(pairs)});
}

nb::object py_text(const std::string& text) {
  nb::object s = nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!s.is_valid()) throw nb::python_error();
  return s;
}

// The dict's value for each row label (NaN where it has none), as a Series over the rows.
nb::object dict_key_series(const frame::DataFrame& frame, nb::handle dict) {
  std::vector<types::Scalar> values;
  for (const nb::object& label : py_row_labels(frame)) {
    PyObject* hit = PyDict_GetItemWithError(dict.ptr(), label.ptr());
    if (hit == nullptr) {
      if (PyErr_Occurred()) throw nb::python_error();
      values.push_back(types::Scalar::float64(std::numeric_limits<double>::quiet_NaN()));
    } else {
      values.push_back(py_to_engine_scalar(hit));
    }
  }
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  const std::optional<index::LabelName>& index_name = frame.index.name();
  try {
    return new_series_object(
        frame::series_new_named(index_name ? index_name->text : std::string(), frame.index, std::move(column)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object resample_by(frame::DataFrame source, const std::string& freq) {
  ResamplerRecord record = build_resampler(table_source(std::move(source)), freq, std::nullopt, std::nullopt, std::nullopt);
  return new_resampler_object(std::move(record));
}

// The column `key` of the copy floored to its `freq` bins, NaT kept.
void floor_key_column(frame::DataFrame& copy, const std::string& key, const std::string& freq) {
  const frame::Column* column = frame::frame_column(copy, key);
  if (column == nullptr) {
    set_error_with_arg(PyExc_KeyError, py_text(key));
    throw nb::python_error();
  }
  const types::DType dtype = column->dtype();
  if (!dtype.is(types::DTypeKind::Datetime64) || dtype.tz()) {
    raise_not_supported("a dizuro.Grouper(freq=...) among several keys over other than naive datetimes");
  }
  std::vector<types::IndexLabel> labels;
  std::vector<bool> missing;
  for (const types::Scalar& v : columnar::column_values(*column)) {
    missing.push_back(v.is_missing());
    labels.push_back(v.is_missing() ? types::IndexLabel::null() : frame::label_from_scalar(v));
  }
  const frame::RowBinLabels bins = frame::bin_label_per_row(labels, freq);
  if (bins.status == frame::FrequencyBinStatus::UnknownRule || bins.status == frame::FrequencyBinStatus::OutOfRange) {
    raise_value_error(fmt::format("Invalid frequency: {}", freq));
  }
  std::vector<types::Scalar> floored;
  floored.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::optional<types::IndexLabel>& bin = i < bins.labels.size() ? bins.labels[i] : std::nullopt;
    if (missing[i] || !bin || !bin->is(types::IndexLabelKind::Datetime64)) {
      floored.push_back(types::Scalar::datetime64(std::numeric_limits<std::int64_t>::min()));
    } else {
      floored.push_back(types::Scalar::datetime64(bin->as_datetime_ns()));
    }
  }
  try {
    copy = frame::frame_set_column(copy, key, columnar::column_from_scalars(std::move(floored)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

nb::object groupby_core(const frame::DataFrame& given, nb::object by, nb::object level, const Flags& flags);

// A list with Grouper elements: plain keys on a copy of the frame, then the call again.
nb::object groupby_grouper_list(const frame::DataFrame& given, nb::handle by, nb::object level, const Flags& flags) {
  frame::DataFrame copy = frame::frame_clone(given);
  nb::list rewritten;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(by.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(by.ptr(), i));
    if (downcast<PyGrouper>(item) == nullptr) {
      rewritten.append(item);
      continue;
    }
    std::optional<SharedRef<PyGrouper>> g;
    try {
      g.emplace(extract_shared<PyGrouper>(item));
    } catch (const nb::python_error&) {
      // A Grouper borrowed for writing counts as a plain element.
      PyErr_Clear();
      rewritten.append(item);
      continue;
    }
    const PyGrouper& grouper = **g;
    if (!grouper.key || grouper.level) {
      raise_not_supported("groupby with a dizuro.Grouper(level=...) among several keys");
    }
    if (grouper.freq) floor_key_column(copy, *grouper.key, *grouper.freq);
    rewritten.append(py_text(*grouper.key));
  }
  return groupby_core(copy, rewritten, std::move(level), flags);
}

bool list_has_grouper(nb::handle by) {
  if (!PyList_Check(by.ptr())) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(by.ptr()); ++i) {
    if (downcast<PyGrouper>(PyList_GET_ITEM(by.ptr(), i)) != nullptr) return true;
  }
  return false;
}

nb::object groupby_core(const frame::DataFrame& given, nb::object by, nb::object level, const Flags& flags) {
  if (by.is_valid() && PyDict_Check(by.ptr())) by = dict_key_series(given, by);
  if (by.is_valid() && downcast<PyGrouper>(by) != nullptr) {
    SharedRef<PyGrouper> g = extract_shared<PyGrouper>(by);
    const bool key = g->key.has_value(), lvl = g->level.has_value(), freq = g->freq.has_value();
    if (lvl && freq) raise_not_supported("groupby(Grouper(level=..., freq=...))");
    if (freq) {
      if (key) {
        frame::DataFrame moved = [&] {
          try {
            return frame::set_index_keys(given, {*g->key});
          } catch (const qv::Error& e) {
            throw engine_error_to_pyerr(e);
          }
        }();
        return resample_by(std::move(moved), *g->freq);
      }
      return resample_by(frame::frame_clone(given), *g->freq);
    }
    if (key && !lvl) {
      by = py_text(*g->key);
    } else if (lvl && !key) {
      by = nb::object();
      if (level.is_valid()) raise_not_supported("DataFrame.groupby with both by and level");
      level = py_text(*g->level);
    } else {
      raise_not_supported("this dizuro.Grouper form");
    }
  }
  if (by.is_valid() && list_has_grouper(by)) return groupby_grouper_list(given, by, std::move(level), flags);
  bool by_name_texts = false;
  if (by.is_valid()) {
    if (std::optional<std::vector<std::string>> names = column_key_names(given, by)) {
      if (PyList_Check(by.ptr())) {
        nb::list texts;
        for (const std::string& n : *names) texts.append(py_text(n));
        by = std::move(texts);
      } else {
        by = py_text(names->front());
      }
      by_name_texts = true;
    }
  }
  if (by.is_valid() && level.is_valid()) raise_not_supported("DataFrame.groupby with both by and level");
  GroupbyKeys keys = [&] {
    if (by.is_valid()) return resolve_groupby_keys(given, by, by_name_texts);
    if (level.is_valid()) return resolve_groupby_levels(given, level);
    raise_type_error("You have to supply one of 'by' and 'level'");
  }();
  // Every state holds at least one key.
  if (keys.key_names.empty()) raise_value_error("No group keys passed!");
  for (const std::string& name : keys.key_names) {
    if (const frame::Column* c = frame::frame_column(keys.frame, name)) check_hashable_key_column(*c);
  }
  if (!flags.as_index) {
    for (std::size_t k = 0; k < keys.key_names.size(); ++k) {
      if (keys.source_columns[k] != keys.key_names[k]) {
        raise_not_supported("DataFrame.groupby(as_index=False) over keys that are not columns");
      }
    }
  }
  PyDataFrameGroupBy state;
  state.unused_categories = check_category_key(keys.frame, keys.key_names, flags.observed);
  prepare_groupby_frame(keys.frame, keys.key_names);
  state.frame = keys.frame;
  state.label_source = encode_repeated_labels(keys.frame, state.frame);
  state.key_columns = std::move(keys.key_names);
  state.key_names = std::move(keys.shown_names);
  state.as_index = flags.as_index;
  state.sort = flags.sort;
  state.group_keys = flags.group_keys;
  state.dropna = flags.dropna;
  state.group_cache = std::make_shared<frame::SeriesGroupIdsCell>();
  return new_dataframe_groupby_object(std::move(state));
}

nb::object groupby(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("groupby", {pos("by"), pos("axis"), pos("level"), pos("as_index"), pos("sort"),
                                         pos("group_keys"), pos("observed"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  Flags flags;
  flags.as_index = arg_flag(a, 3, "as_index", true);
  flags.sort = arg_flag(a, 4, "sort", true);
  flags.group_keys = arg_flag(a, 5, "group_keys", true);
  flags.observed = a.given(6) ? arg_opt_bool(a[6], "observed") : std::nullopt;
  flags.dropna = arg_flag(a, 7, "dropna", true);
  const std::optional<int> axis = parse_axis(a.given(1) && !a[1].is_none() ? a[1] : nb::handle(), "DataFrame");
  reject_unsupported_kwargs("DataFrame.groupby", {{"axis", axis.value_or(0) == 0}});
  // A copy, so no borrow is held while a callable or iterable key runs user code.
  const frame::DataFrame given = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame::frame_clone(ref->value);
  }();
  nb::object by = a.present(0) ? nb::borrow(a[0]) : nb::object();
  nb::object level = a.present(2) ? nb::borrow(a[2]) : nb::object();
  return groupby_core(given, std::move(by), std::move(level), flags);
}

}  // namespace frame_groupby_method_local
}  // namespace

void define_frame_groupby(FrameClass& cls) {
  cls.def("groupby", &frame_groupby_method_local::groupby,
          nb::sig("def groupby(self, by=None, axis=None, level=None, as_index=True, sort=True, group_keys=True, "
                  "observed=None, dropna=True)"),
          "Group the rows by keys (column labels, arrays, a dict, a callable, levels or a Grouper); returns a "
          "DataFrameGroupBy.");
}

}  // namespace qv::py
