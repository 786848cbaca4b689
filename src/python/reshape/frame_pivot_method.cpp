// pivot and DataFrame.pivot: one value column through the engine pivot, several joined
// side by side under (value, column) labels.
#include <algorithm>
#include <optional>

#include <nanobind/stl/string.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "frame/reshape/frame_pivot.h"
#include "frame/reshape/reshape_axes.h"
#include "python/args/arg_helpers.h"
#include "python/concat/concat_api.h"
#include "python/convert/private_names.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/dtype.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace frame_pivot_method_local {

using frame::DataFrame;
using types::DType;
using types::DTypeKind;

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

std::string str_text(nb::handle obj) { return nb::cast<std::string>(nb::str(obj)); }

// One column named by any object: a str as it is, a one-item sequence of str or a
// one-item iterable by that item, anything else by its str().
std::string single_label_text(nb::handle obj) {
  if (PyUnicode_Check(obj.ptr())) return nb::cast<std::string>(obj);
  if (PySequence_Check(obj.ptr()) && !PyBytes_Check(obj.ptr())) {
    nb::object fast = nb::steal(PySequence_Fast(obj.ptr(), ""));
    if (!fast.is_valid()) {
      PyErr_Clear();
    } else {
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
      PyObject** items = PySequence_Fast_ITEMS(fast.ptr());
      bool all_str = true;
      for (Py_ssize_t i = 0; i < n; ++i) all_str = all_str && PyUnicode_Check(items[i]);
      if (all_str && n == 1) return nb::cast<std::string>(nb::handle(items[0]));
    }
  }
  if (PyObject_HasAttrString(obj.ptr(), "__iter__") && !PyBytes_Check(obj.ptr())) {
    nb::object it = nb::steal(PyObject_GetIter(obj.ptr()));
    if (!it.is_valid()) throw nb::python_error();
    nb::object first = nb::steal(PyIter_Next(it.ptr()));
    if (!first.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      return str_text(obj);
    }
    nb::object second = nb::steal(PyIter_Next(it.ptr()));
    if (!second.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      return PyUnicode_Check(first.ptr()) ? nb::cast<std::string>(first) : str_text(first);
    }
  }
  return str_text(obj);
}

bool is_plain_numeric(const DType& dtype) { return dtype.is(DTypeKind::Int64) || dtype.is(DTypeKind::Float64); }

bool value_dtypes_differ(const std::vector<DType>& dtypes) {
  for (std::size_t i = 1; i < dtypes.size(); ++i) {
    const DType& a = dtypes[i - 1];
    const DType& b = dtypes[i];
    if (a.kind() != b.kind()) return true;
    if (a.is(DTypeKind::Datetime64) && a.tz() != b.tz()) return true;
  }
  return false;
}

// A label borne by several columns names no one column: refused rather than read from the first.
void require_unique_label(const frame::DataFrame& frame, std::string_view name) {
  const auto all = frame::frame_column_names(frame);
  if (std::count(all.begin(), all.end(), name) > 1) {
    raise_value_error(fmt::format("The column label '{}' is not unique.", name));
  }
}

[[noreturn]] void raise_column_not_found(std::string_view name) {
  raise_key_error("column '" + std::string(name) + "' not found");
}

struct PivotFacts {
  bool numeric_values = false;
  std::optional<DType> columns_dtype;
  std::string columns_name;
};

DataFrame finish_pivot_result(DataFrame table, const PivotFacts& facts) {
  const auto names = frame::frame_column_names_owned(table);
  if (facts.numeric_values) {
    for (std::uint64_t i = 0; i < names.size(); ++i) {
      const frame::Column* column = frame::frame_column_at(table, i);
      // Integers cannot hold the cells no row fills, so those columns widen to floats too.
      const bool widen = column != nullptr && (column->dtype().is(DTypeKind::Null) ||
                                               (column->dtype().is(DTypeKind::Int64) && columnar::column_has_nulls(*column)));
      if (widen) {
        frame::Column cast = [&] {
          try {
            return columnar::column_astype(*column, DType(DTypeKind::Float64));
          } catch (const qv::Error& e) {
            throw column_error_to_pyerr(e);
          }
        }();
        table = frame::frame_isetitem(table, i, std::move(cast));
      }
    }
  }
  if (facts.columns_dtype) table = frame::retype_column_labels(std::move(table), *facts.columns_dtype);
  table.columns.name = index::label_name_from_str(facts.columns_name);
  return table;
}

// The frame with its row labels as a private last column, keyed by the returned name.
std::pair<DataFrame, std::string> frame_with_row_label_column(const DataFrame& frame) {
  std::vector<types::Scalar> labels;
  const auto row_labels = index::index_values_slice(frame.index);
  labels.reserve(row_labels.size());
  for (const auto& label : row_labels) labels.push_back(types::label_scalar(label));
  frame::ColumnMap columns;
  frame::NameList names;
  for (std::string_view name : frame::frame_column_names(frame)) {
    const frame::Column* column = frame::frame_column(frame, name);
    if (column == nullptr) raise_column_not_found(name);
    if (columns.contains(name)) continue;
    columns.emplace(std::string(name), *column);
    names.emplace_back(name);
  }
  std::string key = untaken_column_name(frame, "__qv_pivot_idx__");
  columns.emplace(key, columnar::column_from_scalars(std::move(labels)));
  names.push_back(key);
  return {frame::frame_new_plain(index::index_clone(frame.index), std::move(columns), std::move(names)), key};
}

}  // namespace frame_pivot_method_local
}  // namespace

frame::DataFrame pivot_impl(const frame::DataFrame& frame, nb::handle columns, nb::handle index, nb::handle values);

frame::DataFrame pivot_impl(const frame::DataFrame& frame, nb::handle columns, nb::handle index, nb::handle values) {
  using namespace frame_pivot_method_local;
  if (!given(columns)) raise_type_error("DataFrame.pivot() missing 1 required argument: 'columns'");
  const std::string c = single_label_text(columns);
  require_unique_label(frame, c);
  const bool several = !given(values) || (has_iter(values) && !PyTuple_Check(values.ptr()));
  bool values_absent = !given(values);
  if (several) {
    const std::vector<std::string> ids = extract_given_column_names(index);
    std::vector<std::string> value_names;
    if (given(values)) {
      value_names = extract_given_column_names(values);
    } else {
      absl::flat_hash_set<std::string_view> skip(ids.begin(), ids.end());
      for (std::string_view name : frame::frame_column_names(frame)) {
        if (name != c && !skip.contains(name)) value_names.emplace_back(name);
      }
    }
    for (const std::string& name : ids) require_unique_label(frame, name);
    for (const std::string& name : value_names) require_unique_label(frame, name);
    if (!value_names.empty()) {
      nb::list tables;
      nb::list keys;
      for (const auto& name : value_names) {
        nb::str value_obj(name.data(), name.size());
        tables.append(new_dataframe_object(pivot_impl(frame, columns, index, value_obj)));
        keys.append(label_to_py(frame::frame_column_label(frame, name)));
      }
      nb::object joined = concat_kept_dtypes(tables, nb::int_(1), "outer", false, keys, false, nb::handle());
      frame::DataFrame table = frame::frame_clone(extract_shared<PyDataFrame>(joined)->value);
      std::vector<DType> dtypes;
      for (const auto& name : value_names) {
        const frame::Column* column = frame::frame_column(frame, name);
        if (column != nullptr) dtypes.push_back(column->dtype());
      }
      if (value_dtypes_differ(dtypes)) {
        bool all_numeric = true;
        for (const auto& d : dtypes) all_numeric = all_numeric && is_plain_numeric(d);
        const std::uint64_t width = frame::frame_shape(table).second;
        for (std::uint64_t i = 0; i < width; ++i) {
          const frame::Column* column = frame::frame_column_at(table, i);
          if (column == nullptr) continue;
          frame::Column repaired = [&] {
            try {
              if (all_numeric) return columnar::column_astype(*column, DType(DTypeKind::Float64));
              auto cells = columnar::column_values(*column);
              return columnar::column_object_from_scalars({cells.begin(), cells.end()});
            } catch (const qv::Error& e) {
              throw column_error_to_pyerr(e);
            }
          }();
          table = frame::frame_isetitem(table, i, std::move(repaired));
        }
      }
      return table;
    }
    values_absent = true;
  }
  std::string w;
  std::vector<std::string> listed;
  if (!values_absent) {
    // A tuple is one label: one item names that column, several name none (KeyError).
    if (PyTuple_Check(values.ptr()) && PyTuple_GET_SIZE(values.ptr()) != 1) {
      listed.push_back(str_text(values));
    } else {
      listed = extract_given_column_names(values);
    }
  }
  if (!listed.empty()) {
    w = listed.front();
    require_unique_label(frame, w);
  } else {
    const std::vector<std::string> ids = extract_given_column_names(index);
    absl::flat_hash_set<std::string_view> skip(ids.begin(), ids.end());
    bool found = false;
    for (std::string_view name : frame::frame_column_names(frame)) {
      if (name != c && !skip.contains(name)) {
        w = std::string(name);
        found = true;
        break;
      }
    }
    if (!found) raise_value_error("No valid column found to pivot for values");
  }
  PivotFacts facts;
  if (const frame::Column* cc = frame::frame_column(frame, c)) facts.columns_dtype = cc->dtype();
  if (const frame::Column* wc = frame::frame_column(frame, w)) facts.numeric_values = is_plain_numeric(wc->dtype());
  facts.columns_name = c;
  if (given(index)) {
    const std::string i = single_label_text(index);
    require_unique_label(frame, i);
    return finish_pivot_result(frame::frame_pivot(frame, i, c, w), facts);
  }
  auto [temp, key] = frame_with_row_label_column(frame);
  frame::DataFrame result = frame::frame_pivot(temp, key, c, w);
  // The rows are the frame's own labels: they keep the frame's index name.
  result.index.set_name(frame.index.name() ? std::optional(index::label_name_clone(*frame.index.name()))
                                           : std::nullopt);
  return finish_pivot_result(std::move(result), facts);
}

}  // namespace qv::py
