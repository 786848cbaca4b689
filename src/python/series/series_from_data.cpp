// Python data to an engine Series: the general route of the Series constructor.
#include <Python.h>

#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/select/series_reindex_select.h"
#include "index/index_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/series/series_construct.h"

namespace qv::py {

using columnar::Column;
using frame::Series;
using index::Index;
using index::LabelName;
using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_from_data_local {

Column column_of(std::vector<Scalar> values) {
  try {
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

Series assemble(const std::optional<LabelName>& name, Index index, Column values) {
  try {
    return frame::series_new(name ? index::label_name_clone(*name) : LabelName{}, std::move(index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The row index of n values: the index argument (its length checked) or 0 .. n-1.
Index row_index_for(nb::handle index, std::uint64_t n) {
  if (index.is_valid()) return index_arg_for_data(index, n);
  return index::default_range_index(static_cast<std::int64_t>(n));
}

// A snapshot list of a list or tuple: items' conversions may run code that changes it.
nb::object items_list(nb::handle data) {
  nb::object items = nb::steal(PySequence_List(data.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  return items;
}

Series from_series(nb::handle data, nb::handle index, const std::optional<LabelName>& name) {
  Series copy = [&] {
    SharedRef<PySeries> ref = extract_shared<PySeries>(data);
    return frame::series_clone(ref->value);
  }();
  if (name) copy.name = index::label_name_clone(*name);
  if (!index.is_valid()) return copy;
  std::vector<IndexLabel> labels = py_to_axis_index(index, index::index_len(copy.index));
  try {
    return frame::series_reindex_labels(copy, std::move(labels));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series from_list(nb::handle data, nb::handle index, const std::optional<LabelName>& name) {
  nb::object items = items_list(data);
  const auto n = static_cast<std::uint64_t>(PyList_GET_SIZE(items.ptr()));
  std::optional<Column> values = exact_str_list_to_utf8_column(items, 0, n);
  if (!values) values = py_float_list_to_column(items);
  if (!values) values = py_int_list_to_column(items);
  if (!values) {
    std::vector<Scalar> cells;
    cells.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      cells.push_back(py_to_cell_value(PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i))));
    }
    values = column_of(std::move(cells));
  }
  return assemble(name, row_index_for(index, n), std::move(*values));
}

Series from_dict(nb::handle data, nb::handle index, const std::optional<LabelName>& name) {
  // Pairs taken in one step: a key's or value's conversion cannot change the walk.
  nb::object pairs = nb::steal(PyDict_Items(data.ptr()));
  if (!pairs.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PyList_GET_SIZE(pairs.ptr());
  std::vector<IndexLabel> keys;
  std::vector<Scalar> values;
  keys.reserve(static_cast<std::size_t>(n));
  values.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle pair = PyList_GET_ITEM(pairs.ptr(), i);
    keys.push_back(py_to_index_label(PyTuple_GET_ITEM(pair.ptr(), 0)));
    values.push_back(py_to_cell_value(PyTuple_GET_ITEM(pair.ptr(), 1)));
  }
  if (!index.is_valid()) {
    Column column = column_of(std::move(values));
    return assemble(name, index::index_new(std::move(keys)), std::move(column));
  }
  std::vector<IndexLabel> labels = py_to_axis_index(index, 0);
  std::vector<Scalar> picked = map_labels_to_values(labels, keys, values);
  Column column = column_of(std::move(picked));
  return assemble(name, index::index_new(std::move(labels)), std::move(column));
}

Series from_scalar(nb::handle data, nb::handle index, const std::optional<LabelName>& name) {
  Scalar value = py_to_cell_value(data);
  std::vector<IndexLabel> labels = index.is_valid() ? py_to_axis_index(index, 0)
                                                    : std::vector<IndexLabel>{IndexLabel::int64(0)};
  std::vector<Scalar> values(labels.size(), value);
  Column column = column_of(std::move(values));
  return assemble(name, index::index_new(std::move(labels)), std::move(column));
}

}  // namespace series_from_data_local
}  // namespace

Series series_from_py_data(nb::handle data, nb::handle index, const std::optional<LabelName>& name) {
  using namespace series_from_data_local;
  if (!data.is_valid()) {
    std::vector<IndexLabel> labels = py_to_axis_index(index, 0);
    std::vector<Scalar> values(labels.size(), Scalar::null(types::NullKind::NaN));
    Column column = column_of(std::move(values));
    return assemble(name, index::index_new(std::move(labels)), std::move(column));
  }
  if (is_instance_of(data, ClassId::Series)) return from_series(data, index, name);
  if (std::optional<Column> column = py_to_engine_column(data)) {
    const std::uint64_t n = columnar::column_len(*column);
    Index row_index = row_index_for(index, n);
    std::optional<LabelName> own = name ? name : name_of_index_or_series(data);
    return assemble(own, std::move(row_index), std::move(*column));
  }
  if (PyList_Check(data.ptr()) || PyTuple_Check(data.ptr())) return from_list(data, index, name);
  if (PyDict_Check(data.ptr())) return from_dict(data, index, name);
  reject_python_set(data);
  return from_scalar(data, index, name);
}

}  // namespace qv::py
