// DataFrame pickling: __reduce__ hands quorvin._restore the column cells as plain Python
// lists, and _restore builds the frame back from them.
//
// Payload (values, index, names, dtypes). Frames whose column names are unique use the
// by-name form: values and dtypes are dicts keyed by name. A name keys one column only, so
// frames with a repeated name use the per-position form instead: values is a list of one
// cell list per column and dtypes a list of one dtype item (or None) per column.
#include "python/frame/frame_numpy_members.h"

#include <Python.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_labels.h"
#include "index/index.h"
#include "index/index_build.h"
#include "python/args/dtype_args.h"
#include "python/convert/astype.h"
#include "python/convert/datetime_values.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/module/pickle_reduce.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;

namespace {
namespace frame_pickle_local {

nb::list column_cells_list(const Column& column) {
  if (std::optional<nb::list> plain = column_plain_values_list(column)) return std::move(*plain);
  std::span<const Scalar> values = columnar::column_values(column);
  nb::list out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!out.is_valid()) throw nb::python_error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), scalar_to_py(column, values[i]).release().ptr());
  }
  return out;
}

[[noreturn]] void bad_payload(std::string_view what) {
  raise_type_error(fmt::format("_restore: the DataFrame payload {}", what));
}

// A zone shared by the datetime cells of a list, when the first dated cell carries one.
std::optional<std::string> cells_zone(nb::handle list) {
  const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    TimestampParts parts = py_timestamp_parts(PyList_GET_ITEM(list.ptr(), i));
    if (parts.kind == TimestampParts::Kind::NaT) continue;
    if (parts.kind == TimestampParts::Kind::NotDatetimeLike) return std::nullopt;
    return parts.zone;
  }
  return std::nullopt;
}

// The cells of one pickled column as a column: floats and texts in one piece, zoned
// datetimes with their zone, anything else value by value with dtype inference.
Column cells_to_column(nb::handle list) {
  if (!PyList_Check(list.ptr())) bad_payload("holds a column whose cells are not a list");
  if (std::optional<Column> c = py_float_list_to_column(list)) return std::move(*c);
  if (std::optional<Column> c = exact_str_list_to_utf8_column(list, 0, SIZE_MAX)) return std::move(*c);
  if (std::optional<std::string> zone = cells_zone(list)) {
    const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
    std::vector<std::int64_t> ns(static_cast<std::size_t>(n), types::kNaT);
    columnar::ValidityMask validity = columnar::validity_new_all_valid(static_cast<std::uint64_t>(n));
    bool uniform = true;
    for (Py_ssize_t i = 0; i < n && uniform; ++i) {
      TimestampParts parts = py_timestamp_parts(PyList_GET_ITEM(list.ptr(), i));
      if (parts.kind == TimestampParts::Kind::Value && parts.zone == zone) {
        ns[static_cast<std::size_t>(i)] = parts.ns;
      } else if (parts.kind == TimestampParts::Kind::NaT) {
        columnar::validity_set(validity, static_cast<std::uint64_t>(i), false);
      } else {
        uniform = false;
      }
    }
    if (uniform) {
      Column c = columnar::column_from_datetime_vec_with_validity(std::move(ns), std::move(validity));
      return columnar::column_with_dtype(c, types::DType::datetime64(*zone));
    }
  }
  const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
  std::vector<Scalar> values;
  values.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) values.push_back(py_to_cell_value(PyList_GET_ITEM(list.ptr(), i)));
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The categorical column of the cells coded against the pickled categories.
Column categorical_column(nb::handle cells, nb::handle categories, bool ordered) {
  if (!PyList_Check(categories.ptr())) bad_payload("holds categories that are not a list");
  nb::dict code_of;
  std::vector<Scalar> cats;
  const Py_ssize_t k = PyList_GET_SIZE(categories.ptr());
  for (Py_ssize_t i = 0; i < k; ++i) {
    nb::handle cat = PyList_GET_ITEM(categories.ptr(), i);
    cats.push_back(py_to_cell_value(cat));
    if (PyDict_SetItem(code_of.ptr(), cat.ptr(), nb::int_(i).ptr()) != 0) throw nb::python_error();
  }
  const Py_ssize_t n = PyList_GET_SIZE(cells.ptr());
  std::vector<std::int32_t> codes(static_cast<std::size_t>(n), -1);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* cell = PyList_GET_ITEM(cells.ptr(), i);
    if (PyObject_Hash(cell) == -1) {
      PyErr_Clear();
      continue;
    }
    PyObject* code = PyDict_GetItemWithError(code_of.ptr(), cell);
    if (!code && PyErr_Occurred()) throw nb::python_error();
    if (code) codes[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(PyLong_AsLong(code));
  }
  columnar::CategoricalMeta meta;
  meta.categories = std::move(cats);
  meta.ordered = ordered;
  return columnar::column_from_codes_and_categories(std::move(codes), std::move(meta));
}

// The column of the cells under the pickled dtype item (None: as inferred).
Column restored_column(nb::handle cells, nb::handle dtype_item) {
  if (!PyList_Check(cells.ptr())) bad_payload("holds a column whose cells are not a list");
  if (dtype_item.is_valid() && PyTuple_Check(dtype_item.ptr())) {
    if (PyTuple_GET_SIZE(dtype_item.ptr()) != 3) bad_payload("holds a category dtype that is not a 3-tuple");
    auto tag = try_utf8(PyTuple_GET_ITEM(dtype_item.ptr(), 0));
    if (!tag || *tag != "category") bad_payload("holds an unknown dtype tuple");
    const int ordered = PyObject_IsTrue(PyTuple_GET_ITEM(dtype_item.ptr(), 2));
    if (ordered < 0) throw nb::python_error();
    return categorical_column(cells, PyTuple_GET_ITEM(dtype_item.ptr(), 1), ordered == 1);
  }
  Column column = cells_to_column(cells);
  if (!dtype_item.is_valid() || dtype_item.is_none()) return column;
  auto name = try_utf8(dtype_item);
  if (!name) bad_payload("holds a dtype that is neither None, a str nor a category tuple");
  try {
    if (*name == "string") return column_to_string_dtype(column);
    if (*name == "boolean") return columnar::column_astype(column, types::DType(DTypeKind::BoolNullable));
    if (*name == "Int64") return columnar::column_astype(column, types::DType(DTypeKind::Int64Nullable));
    if (*name == "Float64") return columnar::column_astype(column, types::DType(DTypeKind::Float64Nullable));
    const types::NarrowDtypeName narrow = types::parse_narrow_dtype_name(*name);
    if (narrow.status == 2) raise_value_error(fmt::format("_restore: unknown column dtype '{}'", *name));
    return frame::column_to_array_kind(column, static_cast<std::uint8_t>(narrow.width), narrow.status);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace frame_pickle_local
}  // namespace

std::optional<nb::list> column_plain_values_list(const Column& column) {
  if (!columnar::validity_all_valid(column.validity()) || column.narrow_width()) return std::nullopt;
  const DTypeKind kind = column.dtype().kind();
  nb::list out;
  if (kind == DTypeKind::Float64) {
    auto s = columnar::column_f64_slice(column);
    if (!s) return std::nullopt;
    out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(s->size())));
    if (!out.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < s->size(); ++i) {
      PyObject* v = PyFloat_FromDouble((*s)[i]);
      if (!v) throw nb::python_error();
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
    }
    return out;
  }
  if (kind == DTypeKind::Int64) {
    auto s = columnar::column_i64_slice(column);
    if (!s) return std::nullopt;
    out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(s->size())));
    if (!out.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < s->size(); ++i) {
      PyObject* v = PyLong_FromLongLong((*s)[i]);
      if (!v) throw nb::python_error();
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
    }
    return out;
  }
  if (kind == DTypeKind::Bool) {
    auto s = columnar::column_bool_slice(column);
    if (!s) return std::nullopt;
    out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(s->size())));
    if (!out.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < s->size(); ++i) {
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), nb::bool_((*s)[i] != 0).release().ptr());
    }
    return out;
  }
  return std::nullopt;
}

nb::object pickled_dtype(const Column& column) {
  if (const columnar::CategoricalMeta* meta = column.categories()) {
    nb::list cats;
    for (const Scalar& c : meta->categories) cats.append(engine_scalar_to_py(c));
    return nb::make_tuple("category", cats, nb::bool_(meta->ordered));
  }
  if (types::dtype_is_nullable(column.dtype()) || column.utf8_flag() || column.narrow_width()) {
    return nb::str(narrow_dtype_name(column).c_str());
  }
  return nb::none();
}

nb::object frame_reduce(nb::handle self) {
  nb::object values_form;
  nb::object dtypes_form;
  nb::list names;
  {
    auto frame = extract_shared<PyDataFrame>(self);
    const frame::DataFrame& f = frame->value;
    const frame::NameList texts = frame::frame_column_names_owned(f);
    const std::set<std::string, std::less<>> distinct(texts.begin(), texts.end());
    const bool repeated = distinct.size() != texts.size();
    if (repeated) {
      nb::list values, dtypes;
      for (std::uint64_t j = 0; j < texts.size(); ++j) {
        const Column* column = frame::frame_column_at(f, j);
        if (column == nullptr) QV_PANIC("column position within the frame");
        values.append(frame_pickle_local::column_cells_list(*column));
        dtypes.append(pickled_dtype(*column));
      }
      values_form = std::move(values);
      dtypes_form = std::move(dtypes);
    } else {
      nb::dict values, dtypes;
      for (const std::string& text : texts) {
        const Column* column = frame::frame_column(f, text);
        nb::str key(text.data(), text.size());
        if (column == nullptr) continue;
        values[key] = frame_pickle_local::column_cells_list(*column);
        nb::object dt = pickled_dtype(*column);
        if (!dt.is_none()) dtypes[key] = dt;
      }
      values_form = std::move(values);
      dtypes_form = std::move(dtypes);
    }
    for (const std::string& text : texts) names.append(nb::str(text.data(), text.size()));
  }
  nb::object index = nb::steal(PyObject_GetAttrString(self.ptr(), "index"));
  if (!index.is_valid()) throw nb::python_error();
  return restore_call("DataFrame", nb::make_tuple(values_form, index, names, dtypes_form));
}

nb::object restore_dataframe(nb::handle payload) {
  using namespace frame_pickle_local;
  if (!PyTuple_Check(payload.ptr()) || PyTuple_GET_SIZE(payload.ptr()) != 4) bad_payload("must be a tuple of 4 items");
  nb::handle values = PyTuple_GET_ITEM(payload.ptr(), 0);
  nb::handle index_obj = PyTuple_GET_ITEM(payload.ptr(), 1);
  nb::handle names = PyTuple_GET_ITEM(payload.ptr(), 2);
  nb::handle dtypes = PyTuple_GET_ITEM(payload.ptr(), 3);
  if (!PyList_Check(names.ptr())) bad_payload("must hold a list of column names");
  const bool by_name = PyDict_Check(values.ptr());
  if (by_name ? !PyDict_Check(dtypes.ptr()) : !(PyList_Check(values.ptr()) && PyList_Check(dtypes.ptr()))) {
    bad_payload("must hold the column values and dtypes as two dicts or two lists");
  }
  const Py_ssize_t count = PyList_GET_SIZE(names.ptr());
  if (!by_name && (PyList_GET_SIZE(values.ptr()) != count || PyList_GET_SIZE(dtypes.ptr()) != count)) {
    bad_payload("must hold one value list and one dtype per column name");
  }
  std::vector<std::pair<std::string, Column>> pairs;
  frame::NameList texts;
  for (Py_ssize_t j = 0; j < count; ++j) {
    nb::handle name = PyList_GET_ITEM(names.ptr(), j);
    auto text = try_utf8(name);
    if (!text) bad_payload("must hold column names that are str");
    nb::handle cells, dtype_item;
    if (by_name) {
      cells = PyDict_GetItemWithError(values.ptr(), name.ptr());
      if (!cells.is_valid()) {
        if (PyErr_Occurred()) throw nb::python_error();
        bad_payload(fmt::format("has no values for the column '{}'", *text));
      }
      dtype_item = PyDict_GetItemWithError(dtypes.ptr(), name.ptr());
      if (!dtype_item.is_valid() && PyErr_Occurred()) throw nb::python_error();
    } else {
      cells = PyList_GET_ITEM(values.ptr(), j);
      dtype_item = PyList_GET_ITEM(dtypes.ptr(), j);
    }
    pairs.emplace_back(*text, restored_column(cells, dtype_item));
    texts.push_back(std::move(*text));
  }
  std::uint64_t rows = 0;
  if (!pairs.empty()) {
    rows = columnar::column_len(pairs.front().second);
  } else if (!index_obj.is_none()) {
    const Py_ssize_t n = PyObject_Length(index_obj.ptr());
    if (n < 0) throw nb::python_error();
    rows = static_cast<std::uint64_t>(n);
  }
  index::Index row_index = index_obj.is_none() ? index::default_range_index(static_cast<std::int64_t>(rows))
                                               : index_arg_for_data(index_obj, rows);
  frame::DataFrame f = [&] {
    try {
      return frame::frame_from_store(std::move(row_index), std::nullopt,
                                     frame::column_store_from_pairs(std::move(pairs)), std::move(texts), std::nullopt);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return new_object(PyDataFrame{{}, std::move(f)});
}

}  // namespace qv::py
