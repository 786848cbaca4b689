// DataFrame.apply: the shape of the result, from the kinds of the per-item results.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_store_access.h"
#include "frame/model/series.h"
#include "python/apply/frame_agg.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/frame/frame_numpy_members.h"
#include "python/frame/frame_transpose.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_apply_shapes_local {

using columnar::Column;

bool is_series(nb::handle obj) { return downcast<PySeries>(obj) != nullptr; }

frame::DataFrame over_rows_of(const frame::DataFrame& built, const frame::DataFrame& caller) {
  return replace_frame_index(built, frame::frame_row_index(caller));
}

// Axis 1, "expand" with dict results: one column per key, first seen first.
nb::object expand_dicts(nb::handle caller_obj, const frame::DataFrame& caller, std::span<const nb::object> results) {
  nb::dict columns;
  const std::size_t n = results.size();
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(results[i].ptr(), &pos, &key, &value)) {
      PyObject* cells = PyDict_GetItemWithError(columns.ptr(), key);
      if (cells == nullptr) {
        if (PyErr_Occurred()) throw nb::python_error();
        nb::list fresh;
        for (std::size_t k = 0; k < n; ++k) fresh.append(nb::none());
        if (PyDict_SetItem(columns.ptr(), key, fresh.ptr()) != 0) throw nb::python_error();
        cells = fresh.ptr();
      }
      if (PyList_SetItem(cells, static_cast<Py_ssize_t>(i), Py_NewRef(value)) != 0) throw nb::python_error();
    }
  }
  (void)caller_obj;
  frame::DataFrame built = py_dataframe_new(columns, nb::handle(), nb::handle(), nb::handle());
  return new_dataframe_object(over_rows_of(built, caller));
}

// Axis 1: results keyed by row position, made a frame and transposed. The rows keep the
// caller's labels (one row per input row), not the positions the keys carried.
nb::object transposed_rows(const frame::DataFrame& caller, std::span<const nb::object> results) {
  nb::dict data;
  for (std::size_t i = 0; i < results.size(); ++i) {
    nb::object key = nb::steal(PyLong_FromSize_t(i));
    if (PyDict_SetItem(data.ptr(), key.ptr(), results[i].ptr()) != 0) throw nb::python_error();
  }
  frame::DataFrame built = py_dataframe_new(data, nb::handle(), nb::handle(), nb::handle());
  frame::DataFrame flipped = py_frame_transpose(built);
  if (frame::frame_shape(flipped).first == frame::frame_shape(caller).first) flipped = over_rows_of(flipped, caller);
  nb::object obj = new_dataframe_object(std::move(flipped));
  return obj.attr("infer_objects")();
}

// Axis 0 with unique column labels: a frame from {label: result}.
nb::object frame_of_columns(nb::handle caller_obj, const frame::DataFrame& caller, std::span<const nb::object> results,
                            bool all_series) {
  nb::dict data;
  nb::object columns = caller_obj.attr("columns");
  for (std::size_t j = 0; j < results.size(); ++j) {
    nb::object label = py_column_label_at(caller, j);
    if (PyDict_SetItem(data.ptr(), label.ptr(), results[j].ptr()) != 0) throw nb::python_error();
  }
  frame::DataFrame built = py_dataframe_new(data, nb::handle(), columns, nb::handle());
  if (!all_series && frame::frame_shape(built).first == frame::frame_shape(caller).first) {
    built = over_rows_of(built, caller);
  }
  try {
    return new_dataframe_object(frame::inherit_column_metadata(std::move(built), caller));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Axis 0 with repeated column labels: each result becomes a column in place.
nb::object frame_of_repeated_columns(const frame::DataFrame& caller, std::span<const nb::object> results) {
  const std::uint64_t rows = frame::frame_shape(caller).first;
  std::vector<Column> columns;
  for (const nb::object& r : results) {
    if (PyObject_Length(r.ptr()) != static_cast<Py_ssize_t>(rows)) {
      PyErr_Clear();
      raise_not_supported(
          "DataFrame.apply returning sequences of another length over duplicate column names");
    }
    if (const PySeries* s = downcast<PySeries>(r)) {
      SharedRef<PySeries> ref = extract_shared<PySeries>(r);
      columns.push_back(ref->value.values);
      (void)s;
      continue;
    }
    std::vector<types::Scalar> cells;
    nb::object items = nb::steal(PySequence_List(r.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
      cells.push_back(py_to_cell_value(PyList_GET_ITEM(items.ptr(), i)));
    }
    try {
      columns.push_back(columnar::column_from_scalars(normalize_missing_scalars(std::move(cells))));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  return with_engine_errors(
      [&] { return new_dataframe_object(frame::frame_with_columns(caller, std::move(columns))); });
}

}  // namespace frame_apply_shapes_local
}  // namespace

nb::object shape_apply_results(nb::handle caller_obj, const frame::DataFrame& caller, int axis,
                               const std::string& result_type, const index::Index& labels,
                               std::span<const nb::object> results) {
  using namespace frame_apply_shapes_local;
  bool any_sequence = false;
  bool all_series = !results.empty();
  bool any_series = false;
  bool all_dicts = !results.empty();
  bool any_dict = false;
  for (const nb::object& r : results) {
    const bool seq = is_list_like_result(r);
    any_sequence = any_sequence || seq;
    const bool series = is_series(r);
    all_series = all_series && series;
    any_series = any_series || series;
    const bool dict = PyDict_Check(r.ptr());
    all_dicts = all_dicts && dict;
    any_dict = any_dict || dict;
  }
  if (!any_sequence) return object_series_of_results(labels, results);
  if (axis == 1) {
    if (result_type != "expand" && !is_series(results.front())) return object_series_of_results(labels, results);
    if (result_type == "expand" && all_dicts) return expand_dicts(caller_obj, caller, results);
    return transposed_rows(caller, results);
  }
  if (result_type == "reduce" || (result_type.empty() && all_dicts)) return object_series_of_results(labels, results);
  if ((any_series && !all_series) || any_dict) {
    raise_not_supported(
        "DataFrame.apply mixing Series or dict results with other sequences over the columns");
  }
  if (!all_series) {
    const Py_ssize_t first = PyObject_Length(results.front().ptr());
    if (first < 0) throw nb::python_error();
    for (const nb::object& r : results) {
      const Py_ssize_t len = PyObject_Length(r.ptr());
      if (len < 0) throw nb::python_error();
      if (len != first) return object_series_of_results(labels, results);
    }
  }
  if (frame::frame_has_duplicate_column_names(caller)) return frame_of_repeated_columns(caller, results);
  return frame_of_columns(caller_obj, caller, results, all_series);
}

}  // namespace qv::py
