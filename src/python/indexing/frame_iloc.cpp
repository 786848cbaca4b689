#include "python/indexing/frame_iloc.h"

#include <Python.h>

#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "frame/model/column_labels.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_take.h"
#include "frame/select/filter_rows.h"
#include "frame/select/row_slicing.h"
#include "frame/select/series_select.h"
#include "python/convert/to_column.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/indexing/iloc_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/frame/frame_numpy_members.h"

namespace qv::py {

namespace {
namespace frame_iloc_local {

using frame::DataFrame;
using frame::Series;

bool is_exact_slice(nb::handle key) { return PySlice_Check(key.ptr()); }

Series row_at(const DataFrame& f, std::int64_t r) {
  try {
    return row_series_common_dtype(f, frame::frame_row_series(f, r));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

std::int64_t width_of(const DataFrame& f) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(frame::column_labels_len(f.columns), std::numeric_limits<std::int64_t>::max()));
}

// Column c, negative from the end; IndexError past either end.
std::uint64_t column_position(const DataFrame& f, std::int64_t c) {
  const std::int64_t w = width_of(f);
  const std::int64_t q = c < 0 ? c + w : c;
  if (q < 0 || q >= w) raise_index_error("column index out of bounds");
  return static_cast<std::uint64_t>(q);
}

// The column positions a column key selects, in its order.
std::vector<std::uint64_t> column_positions(const DataFrame& f, nb::handle key) {
  const std::uint64_t width = frame::column_labels_len(f.columns);
  if (is_exact_slice(key)) return slice_positions(slice_indices(key, width));
  if (auto mask = extract_bool_mask(key)) {
    if (mask->size() != width) {
      raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask->size(), width));
    }
    std::vector<std::uint64_t> out;
    for (std::uint64_t j = 0; j < width; ++j) {
      if ((*mask)[j]) out.push_back(j);
    }
    return out;
  }
  if (auto list = position_list_key(key)) {
    std::vector<std::uint64_t> out;
    out.reserve(list->size());
    for (std::int64_t c : *list) out.push_back(column_position(f, c));
    return out;
  }
  raise_type_error("Invalid column indexer for iloc");
}

// Rows of a Series (a row of the frame, or one of its columns) by a positional key; none
// when the key is of no accepted kind.
std::optional<Series> series_rows(const Series& s, nb::handle key, bool series_key_allowed) {
  try {
    if (is_exact_slice(key)) {
      const SliceBounds b = slice_indices(key, columnar::column_len(s.values));
      return frame::series_slice_positions(s, b.count == 0 ? 0 : static_cast<std::uint64_t>(b.start), b.step, b.count);
    }
    if (auto list = position_list_key(key)) return series_iloc_positions(s, *list);
    if (auto mask = extract_bool_mask(key)) return frame::series_filter_mask(s, *mask);
    if (series_key_allowed) {
      if (auto held = try_borrow_shared<PySeries>(key)) return frame::series_select_by_series(s, (*held)->value);
    }
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
  return std::nullopt;
}

// Rows of a frame by a slice, positions or a mask; none for other keys.
std::optional<DataFrame> frame_rows(const DataFrame& f, nb::handle key) {
  if (is_exact_slice(key)) {
    const SliceBounds b = slice_indices(key, frame::frame_row_count(f));
    return frame::frame_slice_rows(f, b.count == 0 ? 0 : static_cast<std::uint64_t>(b.start), b.step, b.count);
  }
  if (auto list = position_list_key(key)) return frame_iloc_columns(f, *list);
  if (auto mask = extract_bool_mask(key)) return frame_filter_mask(f, *mask);
  return std::nullopt;
}

nb::object pair_key(const DataFrame& f, nb::handle r_key, nb::handle c_key) {
  const std::optional<std::int64_t> r = int_key(r_key);
  const std::optional<std::int64_t> c = int_key(c_key);
  if (r && c) {
    types::Scalar value;
    try {
      value = frame::frame_iat(f, *r, *c);
    } catch (const qv::Error& e) {
      throw frame_error_as_index_error(e);
    }
    return cell_to_py_at_column(f, *c, value);
  }
  if (r) {
    Series row = row_at(f, *r);
    if (auto picked = series_rows(row, c_key, false)) return new_series_object(std::move(*picked));
  } else if (c) {
    const std::uint64_t pos = column_position(f, *c);
    Series column = [&] {
      try {
        return frame::frame_column_series_at(f, pos);
      } catch (const qv::Error& e) {
        throw frame_error_as_value_error(e);
      }
    }();
    if (auto picked = series_rows(column, r_key, true)) return new_series_object(std::move(*picked));
    raise_type_error("Invalid row indexer for iloc");
  }
  const std::vector<std::uint64_t> cols = column_positions(f, c_key);
  try {
    DataFrame narrowed = frame::frame_take_columns(f, cols);
    std::optional<DataFrame> out = frame_rows(narrowed, r_key);
    if (!out) raise_type_error("Invalid row indexer for iloc");
    return new_dataframe_object(std::move(*out));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

nb::object single_key(const DataFrame& f, nb::handle key) {
  if (auto r = int_key(key)) return new_series_object(row_at(f, *r));
  if (is_exact_slice(key)) {
    const SliceBounds b = slice_indices(key, frame::frame_row_count(f));
    try {
      return new_dataframe_object(
          frame::frame_slice_rows(f, b.count == 0 ? 0 : static_cast<std::uint64_t>(b.start), b.step, b.count));
    } catch (const qv::Error& e) {
      throw frame_error_as_value_error(e);
    }
  }
  try {
    if (auto list = position_list_key(key)) return new_dataframe_object(frame_iloc_columns(f, *list));
    if (auto mask = extract_bool_mask(key)) return new_dataframe_object(frame_filter_mask(f, *mask));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
  if (auto held = try_borrow_shared<PySeries>(key)) {
    try {
      return new_dataframe_object(frame::filter_rows(f, (*held)->value));
    } catch (const qv::Error& e) {
      throw frame_error_as_value_error(e);
    }
  }
  raise_type_error("iloc indexer must be integer, slice, list of integers, or boolean mask");
}

}  // namespace frame_iloc_local
}  // namespace

nb::object frame_iloc_getitem(const frame::DataFrame& frame, nb::handle owner, nb::handle key) {
  using namespace frame_iloc_local;
  nb::object k = resolve_callable_key(owner, key);
  if (PyTuple_Check(k.ptr())) {
    const Py_ssize_t n = PyTuple_GET_SIZE(k.ptr());
    if (n > 2) raise_index_error("Too many indexers; DataFrame iloc takes at most 2");
    // A one-element tuple is its row key; an empty one selects nothing by kind.
    if (n == 1) return single_key(frame, PyTuple_GET_ITEM(k.ptr(), 0));
    if (n == 2) return pair_key(frame, PyTuple_GET_ITEM(k.ptr(), 0), PyTuple_GET_ITEM(k.ptr(), 1));
  }
  return single_key(frame, k);
}

}  // namespace qv::py
