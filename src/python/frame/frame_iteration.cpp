// DataFrame iteration (items, iterrows, itertuples), squeeze and bool. The iterators run
// over finished lists, so any failure is raised by the call itself.
#include "python/frame/frame_numpy_members.h"

#include <Python.h>

#include <cmath>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "index/multi_index.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace frame_iteration_local {

nb::object list_iterator(nb::handle list) {
  nb::object it = nb::steal(PyObject_GetIter(list.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  return it;
}

nb::object new_series(frame::Series s) { return new_object(PySeries{{}, std::move(s)}); }

// Column j as a Series over the frame's row index (with its row MultiIndex).
frame::Series column_series_at(const frame::DataFrame& f, std::uint64_t j) {
  try {
    return frame::frame_column_series_at(f, j);
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

frame::Series squeezed_row(const frame::DataFrame& f) {
  try {
    return row_series_restore_zones(f, frame::frame_row_series(f, 0));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The axis of squeeze: none for both axes.
std::optional<int> squeeze_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return std::nullopt;
  if (PyLong_Check(axis.ptr()) && !PyBool_Check(axis.ptr())) {
    const long long v = PyLong_AsLongLong(axis.ptr());
    if (v == -1 && PyErr_Occurred()) PyErr_Clear();
    else if (v == 0 || v == 1) return static_cast<int>(v);
    raise_value_error(fmt::format("No axis named {} for object type DataFrame", py_str_text(axis)));
  }
  if (PyUnicode_Check(axis.ptr())) {
    const char* utf8 = PyUnicode_AsUTF8(axis.ptr());
    if (utf8 == nullptr) throw nb::python_error();
    const std::string text = utf8;
    if (text == "index" || text == "rows") return 0;
    if (text == "columns") return 1;
    raise_value_error(fmt::format("No axis named {} for object type DataFrame", text));
  }
  raise_value_error("axis must be 0, 1, 'index', or 'columns'");
}

}  // namespace frame_iteration_local
}  // namespace

// A row's values cast back to the frame's one dtype when every column shares it.
frame::Series row_series_common_dtype(const frame::DataFrame& f, frame::Series row) {
  const std::uint64_t cols = frame::frame_shape(f).second;
  if (cols == 0) return row;
  const Column* first = frame::frame_column_at(f, 0);
  for (std::uint64_t j = 1; j < cols; ++j) {
    if (!(frame::frame_column_at(f, j)->dtype() == first->dtype())) return row;
  }
  if (row.values.dtype() == first->dtype()) return row;
  Column cast = columnar::column_astype(row.values, first->dtype());
  return frame::series_new(row.name, std::move(row.index), std::move(cast));
}


// A tuple of level values for a column MultiIndex, else the column label's value.
nb::object py_column_label_at(const frame::DataFrame& f, std::uint64_t j, std::span<const types::IndexLabel> labels) {
  if (f.column_multiindex && j < index::multiindex_height(*f.column_multiindex)) {
    std::vector<nb::object> parts = multiindex_row_to_py(*f.column_multiindex, j);
    nb::tuple t = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(parts.size())));
    for (std::size_t k = 0; k < parts.size(); ++k) PyTuple_SET_ITEM(t.ptr(), k, parts[k].release().ptr());
    return t;
  }
  return label_to_py(labels[j]);
}

// The Python label of every row: tuples of level values under a row MultiIndex.
std::vector<nb::object> py_row_labels(const frame::DataFrame& f) {
  const std::uint64_t rows = frame::frame_row_count(f);
  std::vector<nb::object> out;
  out.reserve(rows);
  const index::MultiIndex* mi = frame::frame_row_multiindex(f);
  if (mi == nullptr && f.index.row_multiindex()) mi = f.index.row_multiindex().get();
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (mi != nullptr) {
      std::vector<nb::object> parts = multiindex_row_to_py(*mi, i);
      nb::tuple t = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(parts.size())));
      for (std::size_t k = 0; k < parts.size(); ++k) PyTuple_SET_ITEM(t.ptr(), k, parts[k].release().ptr());
      out.push_back(std::move(t));
    } else {
      out.push_back(label_to_py(f.index.labels().label_at(i)));
    }
  }
  return out;
}

frame::Series py_frame_column_series(const frame::DataFrame& f, std::string_view name_text) {
  const Column* column = frame::frame_column(f, name_text);
  if (column == nullptr) {
    nb::str key(name_text.data(), name_text.size());
    set_error_with_arg(PyExc_KeyError, key);
    throw nb::python_error();
  }
  try {
    return frame::series_new(index::label_name_from_label(frame::frame_column_label(f, name_text)),
                             frame::frame_row_index(f), columnar::column_clone(*column));
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

bool series_truth_value(const frame::Series& series) {
  if (index::index_len(series.index) != 1) {
    raise_value_error(
        "The truth value of a Series is ambiguous. Use a.empty, a.bool(), a.item(), a.any() or a.all().");
  }
  const Scalar* v = columnar::column_value_at(series.values, 0);
  if (v == nullptr) QV_PANIC("one value in a one-row Series");
  switch (v->tag()) {
    case ScalarTag::Bool: return v->as_bool();
    case ScalarTag::Int64: return v->as_int64() != 0;
    // NaN is false, whether stored as a float or as the float column's missing marker.
    case ScalarTag::Float64: return !std::isnan(v->as_f64()) && v->as_f64() != 0.0;
    case ScalarTag::Null:
      if (v->null_kind() == types::NullKind::NaN) return false;
      break;
    case ScalarTag::Utf8: return !v->as_utf8().empty();
    default: break;
  }
  raise_value_error("cannot evaluate bool on null value");
}

nb::object frame_items(nb::handle self) {
  using namespace frame_iteration_local;
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  const std::uint64_t cols = frame::frame_shape(f).second;
  const std::vector<types::IndexLabel> labels = frame::frame_column_labels(f);
  nb::list pairs;
  // By position: columns that share a name each give their own values.
  for (std::uint64_t j = 0; j < cols; ++j) {
    nb::object series = new_series(column_series_at(f, j));
    pairs.append(nb::make_tuple(py_column_label_at(f, j, labels), series));
  }
  return list_iterator(pairs);
}

nb::object frame_iterrows(nb::handle self) {
  using namespace frame_iteration_local;
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  std::vector<nb::object> row_labels = py_row_labels(f);
  nb::list pairs;
  for (std::uint64_t i = 0; i < row_labels.size(); ++i) {
    frame::Series row = [&] {
      try {
        return row_series_common_dtype(f, frame::frame_row_series(f, static_cast<std::int64_t>(i)));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }();
    pairs.append(nb::make_tuple(row_labels[i], new_series(std::move(row))));
  }
  return list_iterator(pairs);
}

nb::object frame_itertuples(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_iteration_local;
  static const Signature sig("DataFrame.itertuples", {pos("index"), pos("name")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool with_index = a.given(0) ? arg_bool(a[0], "index") : true;
  std::optional<std::string> name = std::string("Dizuro");
  if (a.given(1)) {
    if (a[1].is_none()) name.reset();
    else name = std::string(arg_str(a[1], "name"));
  }
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  const auto [rows, cols] = frame::frame_shape(f);
  const frame::NameList texts = frame::frame_column_names_owned(f);

  nb::object tuple_class;
  if (name) {
    nb::list fields;
    if (with_index) fields.append("Index");
    for (const std::string& t : texts) fields.append(nb::str(t.data(), t.size()));
    nb::object namedtuple = nb::module_::import_("collections").attr("namedtuple");
    tuple_class = namedtuple(nb::str(name->data(), name->size()), fields, nb::arg("rename") = true);
  }
  std::vector<nb::object> row_labels;
  if (with_index) row_labels = py_row_labels(f);
  std::vector<const Column*> columns;
  std::vector<std::span<const Scalar>> values;
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column* c = frame::frame_column_at(f, j);
    columns.push_back(c);
    values.push_back(c ? columnar::column_values(*c) : std::span<const Scalar>());
  }
  nb::list out;
  const std::size_t width = cols + (with_index ? 1 : 0);
  for (std::uint64_t i = 0; i < rows; ++i) {
    nb::tuple elems = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(width)));
    if (!elems.is_valid()) throw nb::python_error();
    std::size_t k = 0;
    if (with_index) PyTuple_SET_ITEM(elems.ptr(), k++, nb::object(row_labels[i]).release().ptr());
    for (std::uint64_t j = 0; j < cols; ++j) {
      if (i >= values[j].size()) QV_PANIC("row position within the column");
      const Scalar& v = values[j][i];
      nb::object cell = types::dtype_is_nullable(columns[j]->dtype()) ? column_scalar_to_py(*columns[j], v) : scalar_to_py(*columns[j], v);
      PyTuple_SET_ITEM(elems.ptr(), k++, cell.release().ptr());
    }
    if (tuple_class.is_valid()) {
      nb::object r = nb::steal(PyObject_Call(tuple_class.ptr(), elems.ptr(), nullptr));
      if (!r.is_valid()) throw nb::python_error();
      out.append(r);
    } else {
      out.append(elems);
    }
  }
  return list_iterator(out);
}

nb::object frame_squeeze(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace frame_iteration_local;
  static const Signature sig("DataFrame.squeeze", {pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<int> axis = squeeze_axis(a[0]);
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  const auto [rows, cols] = frame::frame_shape(f);
  auto copy = [&] { return new_object(PyDataFrame{{}, frame::frame_clone(f)}); };
  auto row = [&] { return rows == 1 ? new_series(squeezed_row(f)) : copy(); };
  auto first_column = [&] { return new_series(column_series_at(f, 0)); };
  if (!axis) {
    if (rows == 1 && cols == 1) {
      const Column* c = frame::frame_column_at(f, 0);
      return column_scalar_to_py(*c, columnar::column_values(*c)[0]);
    }
    if (rows == 1) return row();
    if (cols == 1) return first_column();
    return copy();
  }
  if (*axis == 0) return rows == 1 ? row() : copy();
  return cols == 1 ? first_column() : copy();
}

nb::object frame_bool(nb::handle self) {
  using namespace frame_iteration_local;
  auto frame = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& f = frame->value;
  const auto [rows, cols] = frame::frame_shape(f);
  if (rows != 1 || cols != 1) {
    raise_value_error(
        "The truth value of a DataFrame is ambiguous. Use a.empty, a.bool(), a.item(), a.any() or a.all().");
  }
  return nb::bool_(series_truth_value(column_series_at(f, 0)));
}

}  // namespace qv::py
