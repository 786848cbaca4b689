#include "python/io/text/to_dict_export.h"

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/frame/frame_support_rename.h"
#include "python/indexing/frame_getitem.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using types::Scalar;

namespace {
namespace to_dict_export_local {

// Inserts in order; a repeated key keeps the value inserted last.
void dict_set(nb::handle dict, nb::handle key, nb::handle value) {
  if (PyDict_SetItem(dict.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
}

struct ColumnRef {
  const Column* column;
  std::span<const Scalar> values;
};

std::vector<ColumnRef> frame_columns(const frame::DataFrame& frame, std::uint64_t cols) {
  std::vector<ColumnRef> out;
  out.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column* column = frame::frame_column_at(frame, j);
    if (column == nullptr) raise_key_error(fmt::format("column position {} missing", j));
    out.push_back({column, columnar::column_values(*column)});
  }
  return out;
}

nb::object cell(const ColumnRef& c, std::uint64_t row) {
  return to_dict_cell_to_py(*c.column, row < c.values.size() ? c.values[row] : Scalar{});
}

nb::list level_names(const std::optional<index::MultiIndex>& mi, const std::optional<index::LabelName>& flat) {
  OptNames names;
  if (mi) {
    names.assign(mi->names.begin(), mi->names.end());
  } else {
    names.push_back(flat);
  }
  return label_names_to_py_list(std::move(names));
}

}  // namespace to_dict_export_local
}  // namespace

nb::object frame_to_dict(const frame::DataFrame& frame, std::string_view orient) {
  using namespace to_dict_export_local;
  const auto [rows, cols] = frame::frame_shape(frame);
  const std::vector<nb::object> row_keys = py_row_labels(frame);
  const std::vector<types::IndexLabel> labels = frame::frame_column_labels(frame);
  std::vector<nb::object> col_keys;
  col_keys.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) col_keys.push_back(py_column_label_at(frame, j, labels));

  if (orient == "index" && index::index_has_duplicates(frame.index)) {
    raise_value_error("DataFrame index must be unique for orient='index'.");
  }
  nb::object key_set = nb::steal(PySet_New(nullptr));
  if (!key_set.is_valid()) throw nb::python_error();
  for (const nb::object& k : col_keys) {
    if (PySet_Add(key_set.ptr(), k.ptr()) != 0) throw nb::python_error();
  }
  if (static_cast<std::uint64_t>(PySet_Size(key_set.ptr())) < cols) {
    warn_user("DataFrame columns are not unique, some columns will be omitted.");
  }

  const bool known = orient == "dict" || orient == "list" || orient == "series" || orient == "split" ||
                     orient == "tight" || orient == "records" || orient == "index";
  if (!known) raise_value_error(fmt::format("orient '{}' not understood", orient));
  const std::vector<ColumnRef> columns = frame_columns(frame, cols);

  if (orient == "dict") {
    nb::dict out;
    const std::uint64_t keyed = std::min<std::uint64_t>(row_keys.size(), rows);
    for (std::uint64_t j = 0; j < cols; ++j) {
      nb::dict inner;
      const std::uint64_t n = std::min<std::uint64_t>(keyed, columns[j].values.size());
      for (std::uint64_t r = 0; r < n; ++r) dict_set(inner, row_keys[r], cell(columns[j], r));
      dict_set(out, col_keys[j], inner);
    }
    return out;
  }
  if (orient == "list") {
    nb::dict out;
    for (std::uint64_t j = 0; j < cols; ++j) {
      nb::list values;
      for (std::uint64_t r = 0; r < columns[j].values.size(); ++r) values.append(cell(columns[j], r));
      dict_set(out, col_keys[j], values);
    }
    return out;
  }
  if (orient == "series") {
    nb::dict out;
    for (std::uint64_t j = 0; j < cols; ++j) {
      dict_set(out, col_keys[j], new_series_object(py_frame_column_at(frame, j)));
    }
    return out;
  }
  if (orient == "records") {
    nb::list out;
    for (std::uint64_t r = 0; r < rows; ++r) {
      nb::dict record;
      for (std::uint64_t j = 0; j < cols; ++j) dict_set(record, col_keys[j], cell(columns[j], r));
      out.append(record);
    }
    return out;
  }
  if (orient == "index") {
    nb::dict out;
    for (std::uint64_t r = 0; r < rows && r < row_keys.size(); ++r) {
      nb::dict record;
      for (std::uint64_t j = 0; j < cols; ++j) dict_set(record, col_keys[j], cell(columns[j], r));
      dict_set(out, row_keys[r], record);
    }
    return out;
  }
  // split and tight
  nb::list index_list, column_list, data;
  for (const nb::object& k : row_keys) index_list.append(k);
  for (const nb::object& k : col_keys) column_list.append(k);
  for (std::uint64_t r = 0; r < rows; ++r) {
    nb::list row;
    for (std::uint64_t j = 0; j < cols; ++j) row.append(cell(columns[j], r));
    data.append(row);
  }
  nb::dict out;
  out["index"] = index_list;
  out["columns"] = column_list;
  out["data"] = data;
  if (orient == "tight") {
    std::optional<index::MultiIndex> row_mi;
    if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) {
      row_mi = index::multiindex_clone(*mi);
    } else if (frame.index.row_multiindex()) {
      row_mi = index::multiindex_clone(*frame.index.row_multiindex());
    }
    out["index_names"] = level_names(row_mi, frame.index.name());
    out["column_names"] = level_names(frame.column_multiindex, frame.columns.name);
  }
  return out;
}

nb::dict series_to_dict(const frame::Series& series) {
  using namespace to_dict_export_local;
  const std::span<const Scalar> values = columnar::column_values(series.values);
  const index::MultiIndex* mi = series.index.row_multiindex().get();
  const std::uint64_t labels = mi ? index::multiindex_height(*mi) : index::index_len(series.index);
  const std::uint64_t n = std::min<std::uint64_t>(labels, values.size());
  nb::dict out;
  for (std::uint64_t r = 0; r < n; ++r) {
    nb::object key;
    if (mi != nullptr) {
      std::vector<nb::object> parts = multiindex_row_to_py(*mi, r);
      nb::tuple t = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(parts.size())));
      for (std::size_t k = 0; k < parts.size(); ++k) PyTuple_SET_ITEM(t.ptr(), k, parts[k].release().ptr());
      key = std::move(t);
    } else {
      key = label_to_py(series.index.labels().label_at(r));
    }
    dict_set(out, key, to_dict_cell_to_py(series.values, values[r]));
  }
  return out;
}

nb::object frame_to_dict_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.to_dict", {pos("orient")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view orient = a.given(0) ? arg_str(a[0], "orient") : std::string_view("dict");
  auto frame = extract_shared<PyDataFrame>(self);
  try {
    return frame_to_dict(frame->value, orient);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object series_to_dict_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.to_dict", {});
  sig.bind(args, kwargs);
  auto series = extract_shared<PySeries>(self);
  try {
    return series_to_dict(series->value);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
