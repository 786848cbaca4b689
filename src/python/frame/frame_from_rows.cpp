// DataFrame data given as rows: a list of Series (one row each), or any other sequence, whose
// first item decides between records (dicts), rows (sequences) and one column of values.
#include <Python.h>

#include <utility>

#include <absl/container/flat_hash_map.h>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"
#include "python/series/series_construct.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using types::IndexLabel;
using types::Scalar;

namespace {
namespace frame_from_rows_local {

[[noreturn]] void raise_shape_mismatch(std::uint64_t n, std::uint64_t ncols, std::uint64_t count) {
  raise_value_error(fmt::format("Shape of passed values is ({}, {}), indices imply ({}, {})", n, ncols, n, count));
}

// The rule of row and flat-list columns: the dtype's own inference for object and masked
// integer dtypes, else missing values normalised first.
Column row_values_column(const FrameDataRequest& r, std::vector<Scalar> values) {
  try {
    if (r.dtype_is_object_or_masked_int) return columnar::column_from_scalars(std::move(values));
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The row labels of n rows; without an index argument the lazy range 0 .. n-1.
index::Index row_index_of(const FrameDataRequest& r, std::uint64_t n) {
  if (r.index.is_valid() && !r.index.is_none()) return index::index_new(py_to_axis_index(r.index, n));
  return index::default_range_index(static_cast<std::int64_t>(n));
}

// The labels the `columns` argument requests: non-text items as their own labels when they
// convert, anything else as the text of str(item).
std::vector<IndexLabel> requested_labels(nb::handle columns) {
  nb::object it = nb::steal(PyObject_GetIter(columns.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<IndexLabel> out;
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (!PyUnicode_Check(item.ptr())) {
      try {
        out.push_back(py_to_index_label(item));
        continue;
      } catch (nb::python_error&) {
      }
    }
    out.push_back(IndexLabel::utf8(py_str_text(item)));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

bool is_numeric_or_missing(const Scalar& v) {
  switch (v.tag()) {
    case types::ScalarTag::Int64:
    case types::ScalarTag::Float64: return true;
    case types::ScalarTag::Null: return v.null_kind() == types::NullKind::Null || v.null_kind() == types::NullKind::NaN;
    default: return false;
  }
}

// A snapshot of the data's items: a list or tuple is copied at once, so a conversion that
// changes it cannot shift the walk; other sequences are read by position.
struct Items {
  nb::object list;
  nb::handle data;
  std::uint64_t n = 0;

  explicit Items(nb::handle seq) : data(seq) {
    if (PyList_Check(seq.ptr()) || PyTuple_Check(seq.ptr())) {
      list = nb::steal(PySequence_List(seq.ptr()));
      if (!list.is_valid()) throw nb::python_error();
      n = static_cast<std::uint64_t>(PyList_GET_SIZE(list.ptr()));
      return;
    }
    const Py_ssize_t len = PyObject_Length(seq.ptr());
    if (len < 0) throw nb::python_error();
    n = static_cast<std::uint64_t>(len);
  }
  nb::object at(std::uint64_t i) const {
    if (list.is_valid()) return nb::borrow(PyList_GET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i)));
    nb::object item = nb::steal(PySequence_GetItem(data.ptr(), static_cast<Py_ssize_t>(i)));
    if (!item.is_valid()) throw nb::python_error();
    return item;
  }
};

[[noreturn]] void raise_not_convertible(nb::handle item, const char* target) {
  raise_type_error(fmt::format("'{}' object cannot be converted to '{}'", type_name_of(item), target));
}

bool is_row_sequence(nb::handle item) {
  if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr())) return false;
  if (PyList_Check(item.ptr()) || PyTuple_Check(item.ptr())) return true;
  nb::object abc = nb::module_::import_("collections.abc");
  const int r = PyObject_IsInstance(item.ptr(), abc.attr("Sequence").ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

DataFrame from_records(const FrameDataRequest& r, const Items& items) {
  std::vector<std::string> names;
  std::vector<nb::object> keys;
  if (r.column_names) {
    names = *r.column_names;
    for (const std::string& name : names) keys.push_back(new_str(name));
  } else {
    absl::flat_hash_map<std::string, std::size_t> seen;
    for (std::uint64_t i = 0; i < items.n; ++i) {
      nb::object row = items.at(i);
      if (!PyDict_Check(row.ptr())) raise_not_convertible(row, "dict");
      nb::object row_keys = nb::steal(PyDict_Keys(row.ptr()));
      if (!row_keys.is_valid()) throw nb::python_error();
      for (Py_ssize_t k = 0; k < PyList_GET_SIZE(row_keys.ptr()); ++k) {
        nb::handle key = PyList_GET_ITEM(row_keys.ptr(), k);
        std::string text = py_str_text(key);
        if (seen.try_emplace(text, names.size()).second) {
          names.push_back(std::move(text));
          keys.push_back(nb::borrow(key));
        }
      }
    }
  }
  std::vector<std::vector<Scalar>> values(names.size());
  for (auto& v : values) v.reserve(items.n);
  for (std::uint64_t i = 0; i < items.n; ++i) {
    nb::object row = items.at(i);
    if (!PyDict_Check(row.ptr())) raise_not_convertible(row, "dict");
    for (std::size_t j = 0; j < names.size(); ++j) {
      PyObject* value = PyDict_GetItemWithError(row.ptr(), keys[j].ptr());
      if (!value) {
        if (PyErr_Occurred()) throw nb::python_error();
        values[j].push_back(Scalar::null(types::NullKind::NaN));
        continue;
      }
      // A strong reference: the value's conversion may run code that changes the dict.
      nb::object held = nb::borrow(value);
      values[j].push_back(data_cell_value(held, r));
    }
  }
  ColumnSet set;
  for (std::size_t j = 0; j < names.size(); ++j) {
    set.put(names[j], scalars_to_data_column(r.dtype_is_object_or_masked_int, r.dtype_is_object, std::move(values[j])));
  }
  return assemble_frame(row_index_of(r, items.n), std::move(set));
}

DataFrame from_rows(const FrameDataRequest& r, const Items& items) {
  const Py_ssize_t first_len = PyObject_Length(items.at(0).ptr());
  if (first_len < 0) throw nb::python_error();
  const auto ncols = static_cast<std::uint64_t>(first_len);
  std::vector<std::string> names;
  if (r.column_names) {
    if (r.column_names->size() != ncols) raise_shape_mismatch(items.n, ncols, r.column_names->size());
    names = *r.column_names;
  } else {
    names.reserve(ncols);
    for (std::uint64_t j = 0; j < ncols; ++j) names.push_back(std::to_string(j));
  }
  std::vector<std::vector<Scalar>> values(ncols);
  for (auto& v : values) v.reserve(items.n);
  for (std::uint64_t i = 0; i < items.n; ++i) {
    nb::object row = items.at(i);
    if (!PySequence_Check(row.ptr())) raise_not_convertible(row, "Sequence");
    for (std::uint64_t j = 0; j < ncols; ++j) {
      nb::object cell = nb::steal(PySequence_GetItem(row.ptr(), static_cast<Py_ssize_t>(j)));
      if (!cell.is_valid()) throw nb::python_error();
      values[j].push_back(data_cell_value(cell, r));
    }
  }
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) pairs.emplace_back(names[j], row_values_column(r, std::move(values[j])));
  index::Index row_index = row_index_of(r, items.n);
  try {
    return frame::frame_from_store(std::move(row_index), std::nullopt, frame::column_store_from_pairs(std::move(pairs)),
                                   std::move(names), std::nullopt);
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

DataFrame from_flat_values(const FrameDataRequest& r, const Items& items) {
  if (r.column_names && r.column_names->size() != 1) raise_shape_mismatch(items.n, 1, r.column_names->size());
  std::optional<Column> column;
  // Lists of exact str, float or int items read in one piece; the same column as the
  // item-by-item rule gives them.
  if (items.list.is_valid() && !r.dtype_is_object_or_masked_int) {
    column = exact_str_list_to_utf8_column(items.list, 0, items.n);
    if (!column) column = py_float_list_to_column(items.list);
    if (!column) column = py_int_list_to_column(items.list);
  }
  if (!column) {
    std::vector<Scalar> values;
    values.reserve(items.n);
    for (std::uint64_t i = 0; i < items.n; ++i) values.push_back(data_cell_value(items.at(i), r));
    column = row_values_column(r, std::move(values));
  }
  ColumnSet set;
  set.put(r.column_names ? r.column_names->front() : std::string("0"), std::move(*column));
  return assemble_frame(row_index_of(r, items.n), std::move(set));
}

}  // namespace frame_from_rows_local
}  // namespace

DataFrame frame_from_series_rows(const FrameDataRequest& r) {
  using namespace frame_from_rows_local;
  std::optional<std::vector<IndexLabel>> requested;
  if (r.columns.is_valid() && !r.columns.is_none()) requested = requested_labels(r.columns);

  nb::object items = nb::steal(PySequence_List(r.data.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  const auto nrows = static_cast<std::uint64_t>(PyList_GET_SIZE(items.ptr()));
  std::vector<Series> rows;
  rows.reserve(nrows);
  std::vector<IndexLabel> union_labels;
  index::LabelPositionMap union_seen;
  std::vector<index::LabelPositionMap> positions;
  positions.reserve(nrows);
  for (std::uint64_t i = 0; i < nrows; ++i) {
    rows.push_back(series_value_of_item(PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i))));
    const Series& row = rows.back();
    if (index::index_has_duplicates(row.index)) {
      raise_not_implemented("DataFrame of Series whose index repeats a label is not supported by quorvin yet");
    }
    for (const IndexLabel& label : index::index_values_slice(row.index)) {
      if (union_seen.try_emplace(label, union_labels.size()).second) union_labels.push_back(label);
    }
    positions.push_back(index::index_label_first_positions(row.index));
  }
  const std::vector<IndexLabel>& labels = requested ? *requested : union_labels;

  std::vector<std::vector<Scalar>> values(labels.size());
  bool all_numeric = true, any_float_or_missing = false;
  for (std::size_t j = 0; j < labels.size(); ++j) {
    values[j].reserve(nrows);
    for (std::uint64_t i = 0; i < nrows; ++i) {
      auto it = positions[i].find(labels[j]);
      Scalar v = it == positions[i].end() ? Scalar::null(types::NullKind::NaN)
                                          : columnar::column_values(rows[i].values)[it->second];
      all_numeric = all_numeric && is_numeric_or_missing(v);
      any_float_or_missing = any_float_or_missing || !v.is(types::ScalarTag::Int64);
      values[j].push_back(std::move(v));
    }
  }
  const bool all_float = all_numeric && any_float_or_missing;
  std::vector<std::pair<std::string, Column>> pairs;
  std::vector<std::string> names;
  pairs.reserve(labels.size());
  for (std::size_t j = 0; j < labels.size(); ++j) {
    Column column = [&] {
      if (!all_float) return row_values_column(r, std::move(values[j]));
      try {
        return columnar::column_new(types::DType(types::DTypeKind::Float64), std::move(values[j]));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    names.push_back(types::label_to_string(labels[j]));
    pairs.emplace_back(names.back(), std::move(column));
  }

  bool any_named = false;
  for (const Series& row : rows) any_named = any_named || !row.name.text.empty();
  index::Index row_index = [&] {
    if (!any_named) return index::default_range_index(static_cast<std::int64_t>(nrows));
    std::vector<IndexLabel> row_labels;
    row_labels.reserve(nrows);
    std::uint64_t unnamed = 0;
    for (const Series& row : rows) {
      row_labels.push_back(row.name.text.empty() ? IndexLabel::utf8(fmt::format("Unnamed {}", unnamed++))
                                                 : index::name_to_label(row.name));
    }
    return index::index_new(std::move(row_labels));
  }();

  DataFrame frame = [&] {
    try {
      return frame::frame_from_store(std::move(row_index), std::nullopt,
                                     frame::column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  frame = frame_with_column_labels(std::move(frame), labels);
  if (!requested && !rows.empty()) {
    const std::optional<index::RangeSpan> first = rows.front().index.range_span();
    bool same = first.has_value();
    for (const Series& row : rows) same = same && row.index.range_span() == first;
    if (same) frame = frame::frame_with_column_range(std::move(frame), *first);
  }
  if (r.index.is_valid() && !r.index.is_none()) {
    std::vector<IndexLabel> row_labels = py_to_axis_index(r.index, nrows);
    try {
      frame = frame::frame_set_row_index(frame, index::index_new(std::move(row_labels)));
    } catch (const qv::Error& e) {
      throw length_mismatch_to_pyerr(e);
    }
  }
  return frame;
}

DataFrame frame_from_sequence(const FrameDataRequest& r) {
  using namespace frame_from_rows_local;
  const Items items(r.data);
  if (items.n == 0) {
    ColumnSet set;
    if (r.column_names) {
      for (const std::string& name : *r.column_names) {
        try {
          set.put(name, columnar::column_from_scalars({}));
        } catch (const qv::Error& e) {
          throw column_error_to_pyerr(e);
        }
      }
    }
    return assemble_frame(index::index_new(r.index.is_valid() && !r.index.is_none() ? py_to_axis_index(r.index, 0)
                                                                                     : std::vector<IndexLabel>{}),
                          std::move(set));
  }
  nb::object first = items.at(0);
  if (PyDict_Check(first.ptr())) return from_records(r, items);
  if (is_row_sequence(first)) return from_rows(r, items);
  return from_flat_values(r, items);
}

}  // namespace qv::py
