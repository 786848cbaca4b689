#include "python/indexing/frame_cell_access.h"

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/truncate.h"
#include "index/get_loc.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "python/convert/to_label.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/column_writes.h"
#include "python/indexing/frame_loc.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/positional_checks.h"
#include "python/module/objects.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace {
namespace frame_cell_access_local {

using frame::DataFrame;
using types::IndexLabel;
using types::IndexLabelKind;

// A position through __index__; the conversion error (TypeError, OverflowError) propagates.
std::int64_t index_position(PyObject* item) {
  if (PyLong_CheckExact(item)) {
    const long long v = PyLong_AsLongLong(item);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    return static_cast<std::int64_t>(v);
  }
  nb::object as_int = nb::steal(PyNumber_Index(item));
  if (!as_int.is_valid()) throw nb::python_error();
  const long long v = PyLong_AsLongLong(as_int.ptr());
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  return static_cast<std::int64_t>(v);
}

// The column half of an `at` key as the text of a column name: a key naming a column by
// its label becomes that column's text; a str stays; anything else is handed back as given.
nb::object at_column_key(const DataFrame& frame, nb::handle key) {
  if (PyUnicode_Check(key.ptr()) || PyList_Check(key.ptr())) return nb::borrow(key);
  if (std::optional<std::vector<std::string>> texts = key_label_list(frame, key); texts && !texts->empty()) {
    return nb::str(texts->front().data(), texts->front().size());
  }
  return nb::borrow(key);
}

// A text row label on an index of datetimes is read as a datetime. The index's label kinds
// are cached, so the parse sees one datetime instead of a scan of every label per read.
IndexLabel at_row_label(const DataFrame& frame, nb::handle key) {
  IndexLabel label = py_to_index_label(key);
  if (label.is(IndexLabelKind::Utf8) && index::index_label_kinds(frame.index) == index::kKindDatetime64) {
    const IndexLabel datetime = IndexLabel::datetime64(0);
    label = frame::parse_datetime_key_strings(std::span<const IndexLabel>(&datetime, 1), label);
  }
  return label;
}

// The owner's current frame with the value written at a positional key; the owner and the
// indexer take the result only when every step succeeded.
template <class Indexer>
void write_through(nb::handle self, nb::handle key, nb::handle value, bool iloc) {
  ExclusiveRef<Indexer> me = borrow_exclusive(*nb::inst_ptr<Indexer>(self));
  nb::object owner = me->owner;
  PyDataFrame* target = downcast<PyDataFrame>(owner);
  if (target == nullptr) raise_type_error("indexer owner is not a DataFrame");
  nb::object k = iloc ? resolve_callable_key(owner, key) : nb::borrow(key);
  if (!iloc) {
    if (!PyTuple_Check(key.ptr())) {
      raise_type_error(fmt::format("'{}' object cannot be converted to 'tuple'", Py_TYPE(key.ptr())->tp_name));
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(key.ptr());
    if (n != 2) raise_value_error(fmt::format("expected tuple of length 2, but got tuple of length {}", n));
    const std::int64_t r = index_position(PyTuple_GET_ITEM(key.ptr(), 0));
    const std::int64_t c = index_position(PyTuple_GET_ITEM(key.ptr(), 1));
    k = nb::make_tuple(nb::int_(r), nb::int_(c));
  }
  DataFrame current = [&] {
    SharedRef<PyDataFrame> o = borrow_shared(*target);
    return frame::frame_clone(o->value);
  }();
  DataFrame result = assign_by_positions(current, k, value);
  {
    ExclusiveRef<PyDataFrame> o = borrow_exclusive(*target);
    o->value = result;
  }
  me->value = std::move(result);
}

}  // namespace frame_cell_access_local
}  // namespace

nb::object frame_iat_getitem(nb::handle self, nb::handle key) {
  using namespace frame_cell_access_local;
  SharedRef<PyDataFrameIAt> ref = borrow_shared(*nb::inst_ptr<PyDataFrameIAt>(self));
  PyObject* k = key.ptr();
  if (!PyTuple_Check(k)) raise_type_error("iat requires (row, col) tuple");
  if (PyTuple_GET_SIZE(k) != 2) raise_index_error("iat requires exactly 2 integer positions: (row, column)");
  const std::int64_t r = index_position(PyTuple_GET_ITEM(k, 0));
  const std::int64_t c = index_position(PyTuple_GET_ITEM(k, 1));
  const DataFrame& f = ref->value;
  types::Scalar value;
  try {
    value = frame::frame_iat(f, r, c);
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
  return cell_to_py_at_column(f, c, value);
}

nb::object frame_at_getitem(nb::handle self, nb::handle key) {
  using namespace frame_cell_access_local;
  SharedRef<PyDataFrameAt> ref = borrow_shared(*nb::inst_ptr<PyDataFrameAt>(self));
  PyObject* k = key.ptr();
  if (!PyTuple_Check(k)) raise_type_error("at requires (row, col) tuple");
  if (PyTuple_GET_SIZE(k) != 2) raise_index_error("at requires exactly 2 keys: (row, column)");
  const DataFrame& f = ref->value;
  const nb::object row_key = coerce_series_key(f.index, PyTuple_GET_ITEM(k, 0), true);
  const nb::object column_key = at_column_key(f, PyTuple_GET_ITEM(k, 1));
  if (!PyUnicode_Check(column_key.ptr())) throw key_error_for(column_key);
  const std::string_view name = str_utf8_view(column_key);
  const IndexLabel label = at_row_label(f, row_key);
  if (!index::index_get_loc(f.index, label)) {
    // The label's own text, as users wrote it.
    throw frame_error_to_key_error(frame::FrameError::compatibility_rejected(
        fmt::format("DataFrame.at: label {} not found in index", types::label_to_string(label))));
  }
  types::Scalar value;
  try {
    value = frame::frame_at(f, label, name);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
  return cell_to_py_by_column_name(f, name, value);
}

void frame_iat_setitem(nb::handle self, nb::handle key, nb::handle value) {
  frame_cell_access_local::write_through<PyDataFrameIAt>(self, key, value, false);
}

void frame_iloc_setitem(nb::handle self, nb::handle key, nb::handle value) {
  frame_cell_access_local::write_through<PyDataFrameILoc>(self, key, value, true);
}

frame::DataFrame assign_by_positions(const frame::DataFrame& frame, nb::handle key, nb::handle value) {
  const std::uint64_t width = frame::column_labels_len(frame.columns);
  nb::handle row_key = key;
  std::vector<std::uint64_t> columns;
  bool every_column = true;
  if (PyTuple_Check(key.ptr())) {
    const Py_ssize_t n = PyTuple_GET_SIZE(key.ptr());
    if (n > 2) raise_index_error("Too many indexers");
    // A one-element tuple is its row key, as when reading; an empty one selects no row.
    if (n == 2) {
      columns = positions_from_key(PyTuple_GET_ITEM(key.ptr(), 1), width);
      every_column = false;
    }
    if (n >= 1) row_key = PyTuple_GET_ITEM(key.ptr(), 0);
  }
  if (every_column) {
    columns.resize(width);
    for (std::uint64_t i = 0; i < width; ++i) columns[i] = i;
  }
  const std::vector<std::uint64_t> rows = positions_from_key(row_key, frame::frame_row_count(frame));
  // Columns go by position, so a write to one of two namesakes leaves the other alone.
  return assign_frame_cells_at(frame, rows, columns, value);
}

}  // namespace qv::py
