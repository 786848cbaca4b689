// The kind of `data` the DataFrame constructor was given, and the kinds that need no file of
// their own: no data, structured arrays, frames, Series and scalars. Also the value-vector rule
// and the frame assembly that the other kinds share.
#include "python/convert/py_str.h"
#include "python/frame/frame_from_data.h"

#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/select/reindex_rows.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/render/series_to_frame.h"
#include "index/index_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/convert/value_builders.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/convert/host_object_py.h"
#include "python/index/series_dtype_targets.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::IndexLabel;
using types::Scalar;

namespace {
namespace frame_from_data_local {

// The `columns` argument as one text per requested column.
std::vector<std::string> column_names_of(nb::handle columns) {
  std::vector<std::string> names;
  // An index object gives its labels' texts: the texts its items would give one by one.
  if (downcast<PyIndex>(columns) != nullptr) {
    for (const IndexLabel& l : py_to_axis_index(columns, 0)) names.push_back(types::label_to_string(l));
    return names;
  }
  if (PyList_Check(columns.ptr()) || PyTuple_Check(columns.ptr())) {
    for (const IndexLabel& l : column_labels_from_values(columns)) names.push_back(types::label_to_string(l));
    return names;
  }
  nb::object it = nb::steal(PyObject_GetIter(columns.ptr()));
  if (!it.is_valid()) {
    PyErr_Clear();
    raise_type_error("columns must be an iterable");
  }
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (PyUnicode_Check(item.ptr())) {
      names.push_back(py_str_text(item));
      continue;
    }
    try {
      names.push_back(types::label_to_string(py_to_index_label(item)));
    } catch (nb::python_error&) {
      nb::object text = nb::steal(PyObject_Str(item.ptr()));
      if (!text.is_valid()) throw nb::python_error();
      names.push_back(py_str_text(text));
    }
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return names;
}

// The reindex of steps "with `index` present" of the frame and Series rules.
DataFrame reindexed_to_index_arg(DataFrame frame, nb::handle index_arg) {
  std::vector<IndexLabel> labels = py_to_axis_index(index_arg, frame::frame_row_count(frame));
  try {
    return frame::reindex::frame_reindex_labels(frame, std::move(labels));
  } catch (const qv::Error& e) {
    throw reindex_error_to_value_error(e);
  }
}

// Every requested name holds `value` once per row label; a repeated name shares the column.
DataFrame frame_of_one_value(std::vector<IndexLabel> labels, const std::vector<std::string>& names,
                             const Scalar& value) {
  const std::uint64_t n = labels.size();
  ColumnSet set;
  for (const std::string& name : names) {
    if (set.contains(name)) {
      set.order.push_back(name);
      continue;
    }
    set.put(name, repeat_scalar_column(value, n));
  }
  return assemble_frame(index::index_new(std::move(labels)), std::move(set));
}

DataFrame from_no_data(const FrameDataRequest& r) {
  if (r.column_names) {
    return frame_of_one_value(py_to_axis_index(r.index, 0), *r.column_names, Scalar::null(types::NullKind::NaN));
  }
  if (r.index.is_valid() && !r.index.is_none()) {
    std::vector<IndexLabel> labels = py_to_axis_index(r.index, 0);
    return assemble_frame(index::index_new(std::move(labels)), ColumnSet{});
  }
  return frame::empty_frame();
}

// numpy structured arrays: {field: data[field]} in field order, built again.
std::optional<DataFrame> from_structured_array(const FrameDataRequest& r) {
  nb::object dtype = nb::steal(PyObject_GetAttrString(r.data.ptr(), "dtype"));
  if (!dtype.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object names = nb::steal(PyObject_GetAttrString(dtype.ptr(), "names"));
  if (!names.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (names.is_none()) return std::nullopt;
  nb::dict fields;
  nb::object it = nb::steal(PyObject_GetIter(names.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object name = nb::steal(raw);
    nb::object column = nb::steal(PyObject_GetItem(r.data.ptr(), name.ptr()));
    if (!column.is_valid()) throw nb::python_error();
    fields[name] = column;
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return py_dataframe_new(fields, r.index, r.columns, r.dtype);
}

DataFrame from_frame(const FrameDataRequest& r, const DataFrame& source) {
  DataFrame frame = frame::frame_clone(source);
  if (r.column_names) {
    try {
      frame = frame::select_columns(frame, *r.column_names);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  if (r.index.is_valid() && !r.index.is_none()) frame = reindexed_to_index_arg(std::move(frame), r.index);
  return frame;
}

DataFrame from_series(const FrameDataRequest& r, const frame::Series& source) {
  const bool unnamed = source.name.text.empty() && !source.name.label;
  const bool named_by_columns = r.column_names && !r.column_names->empty();
  DataFrame frame = [&] {
    try {
      frame::Series copy = named_by_columns ? series_with_name_str(source, r.column_names->front())
                           : unnamed ? series_with_name(source, index::label_name_from_label(IndexLabel::int64(0)))
                                     : frame::series_clone(source);
      return frame::series_to_frame(copy);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  if (unnamed && !r.column_names) frame = frame::frame_with_column_range(std::move(frame), index::RangeSpan{0, 1, 1});
  if (r.index.is_valid() && !r.index.is_none()) frame = reindexed_to_index_arg(std::move(frame), r.index);
  return frame;
}

DataFrame from_scalar(const FrameDataRequest& r) {
  std::optional<Scalar> value = py_to_engine_scalar_or_none(r.data);
  if (!value) raise_value_error("DataFrame data format not recognized");
  const bool has_index = r.index.is_valid() && !r.index.is_none();
  if (!has_index || !r.column_names) raise_value_error("DataFrame constructor not properly called!");
  return frame_of_one_value(py_to_axis_index(r.index, 1), *r.column_names, *value);
}

bool is_sequence(nb::handle data) {
  if (PyUnicode_Check(data.ptr()) || PyBytes_Check(data.ptr())) return false;
  if (PyList_Check(data.ptr()) || PyTuple_Check(data.ptr())) return true;
  nb::object abc = nb::module_::import_("collections.abc");
  const int r = PyObject_IsInstance(data.ptr(), abc.attr("Sequence").ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

bool type_name_is_ndarray(nb::handle data) {
  std::optional<std::string> name = try_type_name(data);
  return name && *name == "ndarray";
}

}  // namespace frame_from_data_local
}  // namespace

void ColumnSet::put(std::string name, Column column) {
  order.push_back(name);
  columns.insert_or_assign(std::move(name), std::move(column));
}

DataFrame assemble_frame(index::Index row_index, ColumnSet set) {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(set.order.size());
  for (const std::string& name : set.order) {
    auto it = set.columns.find(name);
    if (it == set.columns.end()) QV_PANIC("every ordered column name has a column");
    pairs.emplace_back(name, it->second);
  }
  try {
    return frame::frame_from_store(std::move(row_index), std::nullopt, frame::column_store_from_pairs(std::move(pairs)),
                                   std::move(set.order), std::nullopt);
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

std::string dict_key_text(nb::handle key) {
  if (PyUnicode_Check(key.ptr())) return py_str_text(key);
  try {
    return types::label_to_string(py_to_index_label(key));
  } catch (nb::python_error&) {
    return py_str_text(key);
  }
}

nb::python_error reindex_error_to_value_error(const qv::Error& e) {
  const auto* f = dynamic_cast<const frame::FrameError*>(&e);
  if (f && f->kind() == frame::FrameError::Kind::CompatibilityRejected) return value_error(f->text());
  return frame_error_to_value_error(e);
}

Column repeat_scalar_column(const Scalar& value, std::uint64_t n) {
  try {
    switch (value.tag()) {
      case types::ScalarTag::Bool:
        return columnar::column_from_bool_vec(std::vector<std::uint8_t>(n, value.as_bool() ? 1 : 0));
      case types::ScalarTag::Int64:
        return columnar::column_from_i64_vec(std::vector<std::int64_t>(n, value.as_int64()));
      case types::ScalarTag::Float64:
        if (!value.is_missing()) return columnar::column_from_f64_vec(std::vector<double>(n, value.as_f64()));
        break;
      default: break;
    }
    return columnar::column_from_scalars(std::vector<Scalar>(n, value));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

Scalar data_cell_value(nb::handle item, const FrameDataRequest& request) {
  if (request.dtype_is_object && is_tz_aware_datetime(item)) return py_object_scalar(item);
  return py_to_cell_value(item);
}

Column scalars_to_data_column(bool dtype_is_object_or_masked_int, bool dtype_is_object, std::vector<Scalar> values) {
  try {
    if (values.empty() && !dtype_is_object_or_masked_int) return columnar::column_new(types::DTypeKind::Float64, {});
    if (dtype_is_object) return columnar::column_object_from_scalars(std::move(values));
    if (dtype_is_object_or_masked_int) return columnar::column_from_scalars(std::move(values));
    return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

DataFrame frame_from_python_data(const FrameDataRequest& request) {
  using namespace frame_from_data_local;
  FrameDataRequest r = request;
  const bool has_columns = r.columns.is_valid() && !r.columns.is_none();
  if (has_columns && !r.column_names) r.column_names = column_names_of(r.columns);
  if (!r.data.is_valid() || r.data.is_none()) return from_no_data(r);
  if (std::optional<DataFrame> built = from_structured_array(r)) return std::move(*built);
  if (is_list_of_series(r.data)) return frame_from_series_rows(r);
  if (PyDataFrame* f = downcast<PyDataFrame>(r.data); f && f->borrow_flag.try_shared()) {
    SharedRef<PyDataFrame> ref(*f);
    return from_frame(r, ref->value);
  }
  if (PySeries* s = downcast<PySeries>(r.data); s && s->borrow_flag.try_shared()) {
    SharedRef<PySeries> ref(*s);
    return from_series(r, ref->value);
  }
  if (PyDict_Check(r.data.ptr())) return frame_from_dict(r);
  if (type_name_is_ndarray(r.data)) return frame_from_ndarray(r);
  if (is_sequence(r.data)) return frame_from_sequence(r);
  return from_scalar(r);
}

}  // namespace qv::py
