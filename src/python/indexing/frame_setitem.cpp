#include "python/selection/frame_selection.h"
#include "python/indexing/frame_setitem.h"
#include "python/indexing/column_writes.h"
#include "python/indexing/frame_loc_set.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/select/column_edit.h"
#include "index/index_meta.h"
#include "index/multi_edit.h"
#include "python/args/arg_checks.h"
#include "python/args/tz_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/convert/value_builders.h"
#include "python/convert/py_attr.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_column_values.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/frame_getitem.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/scalar_column.h"
#include "types/error.h"
#include "frame/select/column_take.h"
#include "frame/select/filter_rows.h"

namespace qv::py {

using frame::DataFrame;
using types::IndexLabel;
using types::Scalar;

namespace {
namespace frame_setitem_local {

constexpr const char* kBadKey =
    "DataFrame key must be a column name, a list of column names, or a boolean Series, list or DataFrame";

void check_length(std::uint64_t len, std::uint64_t rows) {
  if (len != rows) {
    raise_value_error(fmt::format("Length of values ({}) does not match length of index ({})", len, rows));
  }
}

// A copy of a Series object's value when it is one and can be read now.
std::optional<frame::Series> readable_series(nb::handle obj) {
  PySeries* s = downcast<PySeries>(obj);
  if (!s || !s->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<PySeries> ref(*s);
  return frame::series_clone(ref->value);
}

std::optional<DataFrame> readable_frame(nb::handle obj) {
  PyDataFrame* f = downcast<PyDataFrame>(obj);
  if (!f || !f->borrow_flag.try_shared()) return std::nullopt;
  SharedRef<PyDataFrame> ref(*f);
  return frame::frame_clone(ref->value);
}

void store(DataFrame& frame, std::string name, columnar::Column column) {
  try {
    frame = frame::frame_set_column(frame, std::move(name), std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The scalar tail: missing values normalised, the column inferred and stored, then the
// zone of the Python values given to a naive datetime column.
void store_scalars(DataFrame& frame, const std::string& name, std::vector<Scalar> values, nb::handle source) {
  try {
    frame = frame::frame_set_column_from_scalars(frame, name, normalize_missing_scalars(std::move(values)));
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
  const std::optional<std::string> zone = source.is_valid() ? infer_tz_of_values(source) : std::nullopt;
  if (!zone) return;
  const columnar::Column* stored = frame::frame_column(frame, name);
  if (stored == nullptr) return;
  const types::DType& dtype = stored->dtype();
  if (!dtype.is(types::DTypeKind::Datetime64) || dtype.tz()) return;
  store(frame, name, columnar::column_with_dtype(*stored, types::DType::datetime64(*zone)));
}

// The items of a sequence as scalars, from a snapshot.
std::vector<Scalar> item_scalars(nb::handle seq) {
  nb::object items = nb::steal(PySequence_Tuple(seq.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::vector<Scalar> out;
  const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(py_to_engine_scalar(PyTuple_GET_ITEM(items.ptr(), i)));
  return out;
}

std::optional<std::int64_t> int_attr(nb::handle obj, const char* name);

bool is_ndarray(nb::handle obj) {
  nb::object name = nb::steal(PyType_GetName(Py_TYPE(obj.ptr())));
  if (!name.is_valid()) {
    PyErr_Clear();
    return false;
  }
  const char* text = PyUnicode_AsUTF8(name.ptr());
  if (text == nullptr) {
    PyErr_Clear();
    return false;
  }
  return std::string_view(text) == "ndarray";
}

// A native two-dimensional numpy array of float64, int64 or bool, read column by column as
// typed arrays: the dtypes its rows of Python numbers would infer, without a Scalar per
// cell. None for every other value.
std::optional<std::vector<columnar::Column>> typed_array_columns(nb::handle value, std::uint64_t rows,
                                                                std::size_t k) {
  if (!is_ndarray(value) || int_attr(value, "ndim") != 2) return std::nullopt;
  nb::object dtype = nb::steal(PyObject_GetAttrString(value.ptr(), "dtype"));
  if (!dtype.is_valid()) throw nb::python_error();
  nb::object code = nb::steal(PyObject_GetAttrString(dtype.ptr(), "str"));
  if (!code.is_valid()) throw nb::python_error();
  const char* text = PyUnicode_Check(code.ptr()) ? PyUnicode_AsUTF8(code.ptr()) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const std::string_view dtype_code(text);
  if (dtype_code != "<f8" && dtype_code != "<i8" && dtype_code != "|b1") return std::nullopt;
  nb::object shape = nb::steal(PyObject_GetAttrString(value.ptr(), "shape"));
  if (!shape.is_valid()) throw nb::python_error();
  if (!PyTuple_Check(shape.ptr()) || PyTuple_GET_SIZE(shape.ptr()) != 2) return std::nullopt;
  const unsigned long long height = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(shape.ptr(), 0));
  const unsigned long long width = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(shape.ptr(), 1));
  if (PyErr_Occurred()) throw nb::python_error();
  if (height != rows || width != k) raise_value_error("Columns must be same length as key");
  std::vector<columnar::Column> out;
  out.reserve(k);
  for (std::size_t j = 0; j < k; ++j) {
    nb::object all_rows = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
    if (!all_rows.is_valid()) throw nb::python_error();
    nb::object index = nb::make_tuple(all_rows, j);
    nb::object column = nb::steal(PyObject_GetItem(value.ptr(), index.ptr()));
    if (!column.is_valid()) throw nb::python_error();
    std::optional<columnar::Column> typed = py_to_engine_column(column);
    QV_CHECK(typed.has_value(), "a numpy column converts");
    out.push_back(std::move(*typed));
  }
  return out;
}

// A label in the clash message: texts quoted, so '1' and 1 read apart.
std::string clash_text(const IndexLabel& label) {
  if (label.is(types::IndexLabelKind::Utf8)) return fmt::format("'{}'", label.as_utf8());
  return types::label_to_string(label);
}

// df[label] = other frame: the other frame's column of that label, as a Series object to
// align on the rows.
nb::object frame_value_column(const DataFrame& value, nb::handle key, const IndexLabel& label) {
  std::optional<std::string> text = column_text_for_key(value, key);
  if (!text) throw frame_lacking_column_error(label);
  // Two columns of that label are two columns for one key.
  if (frame::column_name_count(value, *text) != 1) raise_value_error("Columns must be same length as key");
  const columnar::Column* column = frame::frame_column(value, *text);
  QV_CHECK(column != nullptr, "column of the name present");
  return new_series_object(
      frame::series_new_named_str(*text, frame::frame_row_index(value), columnar::column_clone(*column)));
}

// The text of the column at a position the MultiIndex gave: in range by construction.
std::string name_at(const DataFrame& frame, std::uint64_t position) {
  std::optional<std::string> name = frame::column_name_at(frame, position);
  QV_CHECK(name.has_value(), "pos in bounds");
  return std::move(*name);
}

std::vector<IndexLabel> row_labels(const DataFrame& frame) {
  auto labels = index::index_values_slice(frame.index);
  return std::vector<IndexLabel>(labels.begin(), labels.end());
}

// The boolean-frame assignment: the scalar at the cells the mask marks true.
void set_by_bool_frame(DataFrame& frame, const DataFrame& mask, nb::handle value) {
  const auto mask_names = frame::frame_column_names_owned(mask);
  for (std::uint64_t p = 0; p < mask_names.size(); ++p) {
    const columnar::Column* c = frame::frame_column_at(mask, p);
    if (c == nullptr || !(c->dtype().is(types::DTypeKind::Bool) || c->dtype().is(types::DTypeKind::BoolNullable))) {
      raise_type_error("Must pass DataFrame or 2-d ndarray with boolean values only");
    }
  }
  if (!PyUnicode_Check(value.ptr()) && has_attr_or_raise(value, "__len__")) {
    throw not_supported_error("df[boolean DataFrame] = a non-scalar value (use df.mask / df.where)");
  }
  const Scalar scalar = py_to_engine_scalar(value);
  const std::vector<IndexLabel> targets = row_labels(frame);
  DataFrame work = frame::frame_clone(frame);
  // By position, so that namesakes each get their own mask column's cells.
  const auto names = frame::frame_column_names_owned(frame);
  for (std::uint64_t p = 0; p < names.size(); ++p) {
    const columnar::Column* mask_col = frame::frame_column(mask, names[p]);
    if (mask_col == nullptr) continue;
    frame::Series mask_series = frame::series_new_named_str("", frame::frame_row_index(mask), columnar::column_clone(*mask_col));
    const std::vector<Scalar> looked_up = series_values_for_labels(mask_series, targets);
    std::vector<std::uint64_t> rows;
    for (std::uint64_t r = 0; r < looked_up.size(); ++r) {
      if (looked_up[r].is(types::ScalarTag::Bool) && looked_up[r].as_bool()) rows.push_back(r);
    }
    if (rows.empty()) continue;
    const columnar::Column* target = frame::frame_column_at(work, p);
    QV_CHECK(target != nullptr, "column in bounds");
    columnar::Column updated = write_column_values(*target, rows, std::vector<Scalar>(rows.size(), scalar));
    try {
      work = frame::frame_isetitem(work, p, std::move(updated));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  frame = std::move(work);
}

std::optional<std::int64_t> int_attr(nb::handle obj, const char* name) {
  nb::object v = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!v.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (!PyLong_Check(v.ptr())) return std::nullopt;
  const long long x = PyLong_AsLongLong(v.ptr());
  if (x == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return x;
}

void set_multiindex_columns(DataFrame& frame, nb::handle key, nb::handle value, bool& done);

void set_flat_columns(DataFrame& frame, nb::handle key, nb::handle value) {
  // F1: a str key.
  if (PyUnicode_Check(key.ptr())) {
    std::string text = py_str_text(key);
    const IndexLabel label = IndexLabel::utf8(text);
    check_column_label_clash(frame, text, label);
    if (auto v = readable_frame(value)) {
      py_set_frame_column(frame, std::move(text), frame_value_column(*v, key, label));
      return;
    }
    py_set_frame_column(frame, std::move(text), value);
    return;
  }
  // F2: a boolean frame.
  if (auto mask = readable_frame(key)) {
    set_by_bool_frame(frame, *mask, value);
    return;
  }
  // F3, F4: row masks.
  if (series_bool_mask(key)) {
    frame = loc_set(frame, key, value);
    return;
  }
  if (PyList_Check(key.ptr()) || has_attr_or_raise(key, "tolist")) {
    if (extract_bool_mask(key)) {
      frame = loc_set(frame, key, value);
      return;
    }
  }
  // F5: a list of names.
  nb::object normalized = normalize_column_key(frame, key);
  if (!PyList_Check(normalized.ptr())) raise_type_error(kBadKey);
  std::vector<std::string> names;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(normalized.ptr()); ++i) {
    nb::handle item = PyList_GET_ITEM(normalized.ptr(), i);
    if (PyUnicode_Check(item.ptr())) {
      std::string text = py_str_text(item);
      check_column_label_clash(frame, text, IndexLabel::utf8(text));
      names.push_back(std::move(text));
    } else if (auto text = column_text_for_key(frame, item)) {
      names.push_back(std::move(*text));
    } else {
      raise_type_error(kBadKey);
    }
  }
  DataFrame result = set_columns_from_value(frame, names, value);
  frame = frame::inherit_frame_metadata(std::move(result), frame);
}

void set_multiindex_columns(DataFrame& frame, nb::handle key, nb::handle value, bool& done) {
  done = true;
  const index::MultiIndex& mi = *frame.column_multiindex;
  const std::size_t levels = mi.levels.size();
  // M1: a list of tuple keys.
  if (PyList_Check(key.ptr())) {
    bool any_tuple = false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(key.ptr()); ++i) {
      any_tuple = any_tuple || PyTuple_Check(PyList_GET_ITEM(key.ptr(), i));
    }
    if (any_tuple) {
      if (auto names = frame_key_column_names(frame, key)) {
        frame = set_columns_from_value(frame, *names, value);
        return;
      }
      done = false;
      return;
    }
  }
  // M2: a prefix key.
  std::optional<std::vector<std::uint64_t>> matched = match_column_tuple_key(frame, key);
  if (!matched) {
    done = false;
    return;
  }
  const bool tuple_key = PyTuple_Check(key.ptr());
  const std::size_t k = tuple_key ? static_cast<std::size_t>(PyTuple_GET_SIZE(key.ptr())) : 1;
  if (matched->empty()) {
    if (!tuple_key) {
      done = false;  // M4: a str key adds a plain column
      return;
    }
    // M3: a new full key.
    if (k != levels) raise_value_error("Item must have length equal to number of levels.");
    index::RowTuple labels;
    std::string joined;
    for (std::size_t i = 0; i < k; ++i) {
      labels.push_back(py_to_index_label(PyTuple_GET_ITEM(key.ptr(), i)));
      if (i > 0) joined += "_";
      types::label_display(labels.back(), joined);
    }
    if (frame::frame_column(frame, joined) != nullptr) {
      throw not_supported_error(fmt::format(
          "DataFrame.__setitem__ of a new MultiIndex column whose joined key {} another column already has", joined));
    }
    index::MultiIndex extended = [&] {
      try {
        return index::multiindex_insert(mi, index::multiindex_height(mi), std::move(labels));
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    DataFrame work = frame::frame_clone(frame);
    py_set_frame_column(work, joined, value);
    const std::uint64_t width = frame::column_labels_len(work.columns);
    if (index::multiindex_height(extended) != width) {
      throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected(
          fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements", width,
                      index::multiindex_height(extended))));
    }
    work.column_multiindex = std::move(extended);
    frame = std::move(work);
    return;
  }
  std::vector<std::string> texts;
  for (std::uint64_t p : *matched) texts.push_back(name_at(frame, p));
  // M5: one full key.
  if (matched->size() == 1 && k == levels) {
    if (auto v = readable_frame(value); v && frame::column_labels_len(v->columns) == 1) {
      nb::object column = new_series_object(py_frame_column_at(*v, 0));
      py_set_frame_column(frame, texts[0], column);
      return;
    }
    py_set_frame_column(frame, texts[0], value);
    return;
  }
  // M6: several columns below the key.
  if (auto v = readable_frame(value)) {
    std::vector<std::uint64_t> sources;
    for (std::uint64_t p : *matched) {
      if (k >= levels || p >= mi.levels[k].size()) {
        throw not_supported_error("DataFrame.__setitem__ of a frame below a full key");
      }
      const IndexLabel& sub = mi.levels[k][p];
      const auto names = frame::frame_column_names(*v);
      std::optional<std::uint64_t> found;
      for (std::uint64_t q = 0; q < names.size() && !found; ++q) {
        if (types::label_eq(frame::column_label_by_name(v->columns, names[q]), sub)) found = q;
      }
      if (!found) {
        throw frame_lacking_column_error(sub);
      }
      sources.push_back(*found);
    }
    DataFrame taken = [&] {
      try {
        return frame::frame_take_columns(*v, sources);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }();
    frame = set_columns_from_value(frame, texts, new_dataframe_object(std::move(taken)));
    return;
  }
  bool two_d = int_attr(value, "ndim") == 2;
  if (!two_d && PyList_Check(value.ptr()) && PyList_GET_SIZE(value.ptr()) > 0) {
    nb::handle first = PyList_GET_ITEM(value.ptr(), 0);
    two_d = PyList_Check(first.ptr()) || PyTuple_Check(first.ptr());
  }
  if (two_d) {
    frame = set_columns_from_value(frame, texts, value);
    return;
  }
  // Each matched column in turn, on a copy: a failure leaves none of them set.
  DataFrame work = frame::frame_clone(frame);
  for (const std::string& text : texts) py_set_frame_column(work, text, value);
  frame = std::move(work);
}

}  // namespace frame_setitem_local
}  // namespace

std::vector<Scalar> series_values_for_labels(const frame::Series& series, std::span<const IndexLabel> labels) {
  const std::span<const Scalar> values = columnar::column_values(series.values);
  const std::span<const IndexLabel> own = index::index_values_slice(series.index);
  // The usual case, a Series made from the same frame: its values as they stand.
  if (own.size() == labels.size() && values.size() == own.size() &&
      std::equal(own.begin(), own.end(), labels.begin(),
                 [](const IndexLabel& a, const IndexLabel& b) { return types::label_eq(a, b); })) {
    return std::vector<Scalar>(values.begin(), values.end());
  }
  if (index::index_has_duplicates(series.index)) raise_value_error("cannot reindex on an axis with duplicate labels");
  const index::LabelPositionMap positions = index::index_label_first_positions(series.index);
  std::vector<Scalar> out;
  out.reserve(labels.size());
  for (const IndexLabel& label : labels) {
    auto it = positions.find(label);
    if (it == positions.end() || it->second >= values.size()) {
      out.push_back(Scalar::null(types::NullKind::NaN));
    } else {
      out.push_back(values[it->second]);
    }
  }
  return out;
}

void check_column_label_clash(const DataFrame& frame, std::string_view name, const IndexLabel& label) {
  if (frame::frame_column(frame, name) == nullptr) return;
  const IndexLabel existing = frame::frame_column_label(frame, name);
  if (types::label_eq(existing, label)) return;
  throw not_supported_error(
      fmt::format("a frame holding both the column labels {} and {} (they are keyed by the same text)",
                  frame_setitem_local::clash_text(existing), frame_setitem_local::clash_text(label)));
}

nb::python_error frame_lacking_column_error(const IndexLabel& label) {
  return not_supported_error(fmt::format(
      "DataFrame.__setitem__ of a frame lacking the column {} (dizuro writes NaN)", types::label_to_string(label)));
}

DataFrame set_columns_from_value(const DataFrame& frame, const std::vector<std::string>& names, nb::handle value) {
  using namespace frame_setitem_local;
  const std::uint64_t rows = frame::frame_row_count(frame);
  const std::size_t k = names.size();
  // Per name: a ready column where the value already is one, else scalars to infer from.
  std::vector<std::optional<columnar::Column>> ready(k);
  std::vector<std::vector<Scalar>> columns(k);
  if (auto v = readable_frame(value)) {
    if (frame::column_labels_len(v->columns) != k) raise_value_error("Columns must be same length as key");
    // By position, whatever the value's own column labels.
    const bool same_rows = index::index_labels_equal(v->index, frame.index);
    const std::vector<IndexLabel> targets = same_rows ? std::vector<IndexLabel>{} : row_labels(frame);
    for (std::size_t j = 0; j < k; ++j) {
      const columnar::Column* c = frame::frame_column_at(*v, j);
      QV_CHECK(c != nullptr, "column in bounds");
      if (same_rows) {
        ready[j] = columnar::column_clone(*c);
      } else {
        frame::Series s = frame::series_new_named_str("", frame::frame_row_index(*v), columnar::column_clone(*c));
        columns[j] = series_values_for_labels(s, targets);
      }
    }
  } else if (PyUnicode_Check(value.ptr()) || !has_attr_or_raise(value, "__len__")) {
    const columnar::Column one = broadcast_scalar_for_column(py_to_engine_scalar(value), rows);
    for (auto& c : ready) c = columnar::column_clone(one);
  } else if (auto typed = typed_array_columns(value, rows, k)) {
    for (std::size_t j = 0; j < k; ++j) ready[j] = std::move((*typed)[j]);
  } else {
    nb::object source = has_attr_or_raise(value, "tolist") ? nb::borrow(value).attr("tolist")() : nb::borrow(value);
    nb::object it = nb::steal(PyObject_GetIter(source.ptr()));
    if (!it.is_valid()) throw nb::python_error();
    std::vector<std::vector<Scalar>> row_values;
    // One row past the frame's is already a length error; an endless iterator stops there.
    while (row_values.size() <= rows) {
      nb::object row = nb::steal(PyIter_Next(it.ptr()));
      if (!row.is_valid()) {
        if (PyErr_Occurred()) throw nb::python_error();
        break;
      }
      // One past k is already a length error, and it ends an endless row.
      row_values.push_back(py_iter_to_scalars(row, k + 1));
    }
    if (row_values.size() != rows) raise_value_error("Columns must be same length as key");
    for (const auto& row : row_values) {
      if (row.size() != k) raise_value_error("Columns must be same length as key");
    }
    for (std::size_t j = 0; j < k; ++j) {
      columns[j].reserve(rows);
      for (const auto& row : row_values) columns[j].push_back(row[j]);
    }
  }
  DataFrame work = frame::frame_clone(frame);
  for (std::size_t j = 0; j < k; ++j) {
    try {
      if (ready[j]) {
        work = frame::frame_set_column(work, names[j], std::move(*ready[j]));
      } else {
        work = frame::frame_set_column_from_scalars(work, names[j], normalize_missing_scalars(std::move(columns[j])));
      }
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return work;
}

void py_set_frame_column(DataFrame& frame, std::string name, nb::handle value) {
  using namespace frame_setitem_local;
  const std::uint64_t rows = frame::frame_row_count(frame);
  DataFrame work = frame::frame_clone(frame);
  if (auto series = readable_series(value)) {
    if (index::index_equals(series->index, work.index)) {
      store(work, std::move(name), columnar::column_clone(series->values));
    } else {
      const std::vector<IndexLabel> targets = row_labels(work);
      store_scalars(work, name, series_values_for_labels(*series, targets), value);
    }
  } else if (std::optional<columnar::Column> col = py_to_engine_column(value)) {
    check_length(columnar::column_len(*col), rows);
    store(work, std::move(name), std::move(*col));
  } else if (std::optional<columnar::Column> fast = plain_number_list_column(value)) {
    check_length(columnar::column_len(*fast), rows);
    store(work, std::move(name), std::move(*fast));
  } else if (PyList_Check(value.ptr())) {
    std::vector<Scalar> scalars = item_scalars(value);
    check_length(scalars.size(), rows);
    store_scalars(work, name, std::move(scalars), value);
  } else {
    store(work, std::move(name), broadcast_scalar_for_column(py_to_engine_scalar(value), rows));
  }
  frame = std::move(work);
}

void py_frame_setitem(DataFrame& frame, nb::handle key, nb::handle value) {
  using namespace frame_setitem_local;
  // A: one label?
  bool single = false;
  if (PyTuple_Check(key.ptr()) && !frame.column_multiindex) {
    single = true;
  } else if (!PyUnicode_Check(key.ptr())) {
    single = !has_attr_or_raise(key, "__len__");
  }
  if (single && (is_instance_of(key, ClassId::Series) || is_instance_of(key, ClassId::DataFrame))) {
    PyObject* k = key.ptr();
    const bool busy = is_instance_of(key, ClassId::Series)
                          ? nb::inst_ptr<PySeries>(k)->borrow_flag.raw() == BorrowFlag::kExclusive
                          : nb::inst_ptr<PyDataFrame>(k)->borrow_flag.raw() == BorrowFlag::kExclusive;
    single = busy;
  }
  if (single) {
    std::optional<IndexLabel> label;
    try {
      label = py_to_index_label(key);
    } catch (nb::python_error&) {
      label.reset();
    }
    if (label) {
      std::string name = types::label_to_string(*label);
      check_column_label_clash(frame, name, *label);
      const std::optional<index::RangeSpan> before = frame::frame_column_range(frame);
      DataFrame work = frame::frame_clone(frame);
      if (auto v = readable_frame(value)) {
        py_set_frame_column(work, name, frame_value_column(*v, key, *label));
      } else {
        py_set_frame_column(work, name, value);
      }
      try {
        work = frame_with_column_label(std::move(work), *label);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
      if (before && label->is(types::IndexLabelKind::Int64) && label->as_int64() == before->stop) {
        std::int64_t stop = 0;
        if (!__builtin_add_overflow(before->stop, before->step, &stop)) {
          work = frame::frame_with_column_range(std::move(work), index::RangeSpan{before->start, stop, before->step});
        }
      }
      frame = std::move(work);
      return;
    }
  }
  // B: MultiIndex columns first, then flat labels.
  if (frame.column_multiindex) {
    bool done = false;
    DataFrame work = frame::frame_clone(frame);
    set_multiindex_columns(work, key, value, done);
    if (done) {
      frame = std::move(work);
      return;
    }
  }
  DataFrame work = frame::frame_clone(frame);
  set_flat_columns(work, key, value);
  frame = std::move(work);
}

}  // namespace qv::py
