#include "python/indexing/frame_getitem.h"

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/frame_error.h"
#include "frame/select/filter_rows.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_column_keys.h"
#include "python/indexing/indexing_keys.h"
#include "columnar/storage/column_views.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"
#include "frame/select/column_take.h"

namespace qv::py {

using types::IndexLabel;

namespace {
namespace frame_getitem_local {

nb::object wrap_frame(frame::DataFrame f) { return new_dataframe_object(std::move(f)); }

std::vector<std::uint64_t> mask_rows(const frame::DataFrame& frame, const std::vector<std::uint8_t>& mask) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  if (mask.size() != rows) {
    raise_value_error(fmt::format("Item wrong length {} instead of {}.", mask.size(), rows));
  }
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (mask[i]) out.push_back(i);
  }
  return out;
}

// The columns bearing one text: a Series for one column, a frame for several.
nb::object columns_of_text(const frame::DataFrame& frame, const std::string& text) {
  std::vector<std::uint64_t> positions;
  const auto names = frame::frame_column_names(frame);
  for (std::uint64_t p = 0; p < names.size(); ++p) {
    if (names[p] == text) positions.push_back(p);
  }
  if (positions.size() == 1) return new_series_object(py_frame_column_at(frame, positions[0]));
  const std::string one[] = {text};
  return wrap_frame(frame::select_columns(frame, one));
}

}  // namespace frame_getitem_local
}  // namespace

frame::Series py_frame_column_at(const frame::DataFrame& frame, std::uint64_t position) {
  std::optional<std::string> name = frame::column_name_at(frame, position);
  const frame::Column* column = name ? frame::frame_column_at(frame, position) : nullptr;
  if (!name || column == nullptr) raise_index_error(fmt::format("column position {} is out of range", position));
  try {
    return frame::series_new(index::label_name_from_label(frame::column_label_by_name(frame.columns, *name)),
                             frame::frame_row_index(frame), columnar::column_clone(*column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<std::vector<std::uint8_t>> series_bool_mask(nb::handle key) {
  // A Series being changed by the running call is no mask.
  auto ref = try_borrow_shared<PySeries>(key);
  if (!ref) return std::nullopt;
  const frame::Column& values = (*ref)->value.values;
  const types::DType& dtype = values.dtype();
  if (!dtype.is(types::DTypeKind::Bool) && !dtype.is(types::DTypeKind::BoolNullable)) return std::nullopt;
  check_bool_mask_missing((*ref)->value);
  const std::uint64_t n = columnar::column_len(values);
  std::vector<std::uint8_t> mask(n);
  const bool all_valid = !columnar::column_has_nulls(values);
  if (auto flags = columnar::column_bool_slice(values)) {
    // A missing entry of a nullable mask selects nothing.
    for (std::uint64_t i = 0; i < n; ++i) {
      mask[i] = (*flags)[i] != 0 && (all_valid || columnar::validity_is_valid(values.validity(), i));
    }
    return mask;
  }
  const auto cells = columnar::column_values(values);
  for (std::uint64_t i = 0; i < n; ++i) mask[i] = cells[i].is(types::ScalarTag::Bool) && cells[i].as_bool();
  return mask;
}

nb::object py_frame_getitem(const frame::DataFrame& frame, nb::handle key) {
  using namespace frame_getitem_local;
  try {
    if (auto positions = match_column_tuple_key(frame, key); positions && !positions->empty()) {
      const bool full = PyTuple_Check(key.ptr()) &&
                        static_cast<std::uint64_t>(PyTuple_GET_SIZE(key.ptr())) ==
                            frame.column_multiindex->levels.size();
      if (full && positions->size() == 1) return new_series_object(py_frame_column_at(frame, (*positions)[0]));
      return wrap_frame(frame::frame_take_columns(frame, *positions));
    }
    if (PySlice_Check(key.ptr())) {
      Py_ssize_t start = 0, stop = 0, step = 0;
      if (PySlice_Unpack(key.ptr(), &start, &stop, &step) < 0) throw nb::python_error();
      const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(frame::frame_row_count(frame)), &start,
                                                 &stop, step);
      std::vector<std::uint64_t> rows;
      for (Py_ssize_t i = 0; i < n; ++i) rows.push_back(static_cast<std::uint64_t>(start + i * step));
      return wrap_frame(frame::frame_take_rows(frame, rows));
    }
    if (series_bool_mask(key)) {
      // A boolean Series selects by label: aligned on the rows unless the indexes are equal.
      SharedRef<PySeries> mask = borrow_shared(*downcast<PySeries>(key), nb::borrow(key));
      try {
        return wrap_frame(frame::filter_rows(frame, mask->value));
      } catch (const qv::Error& e) {
        raise_value_error(frame::frame_error_display(e));
      }
    }
    const bool list_like = PyList_Check(key.ptr()) || PyTuple_Check(key.ptr()) ||
                           (!PyUnicode_Check(key.ptr()) && PyObject_HasAttrString(key.ptr(), "__array__"));
    if (!list_like || (PyTuple_Check(key.ptr()) && !frame.column_multiindex)) {
      if (auto text = column_text_for_key(frame, key)) return columns_of_text(frame, *text);
      if (!list_like) {
        set_error_with_arg(PyExc_KeyError, key);
        throw nb::python_error();
      }
    }
    if (auto mask = extract_bool_mask(key)) return wrap_frame(frame::frame_take_rows(frame, mask_rows(frame, *mask)));
    nb::object items = normalize_column_key(frame, key);
    std::vector<std::string> texts;
    std::vector<IndexLabel> missing;
    const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
      nb::handle item = PyList_GET_ITEM(items.ptr(), i);
      if (auto text = column_text_for_key(frame, item)) {
        texts.push_back(std::move(*text));
      } else {
        missing.push_back(column_key_label(item));
      }
    }
    if (!missing.empty()) raise_labels_not_found(missing);
    return wrap_frame(frame::select_columns(frame, texts));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
