#include "python/indexing/series_indexer_read.h"

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "frame/select/series_select.h"
#include "frame/select/truncate.h"
#include "index/get_loc.h"
#include "index/index_build.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "python/args/signature.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/column_scalar.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace series_indexer_read_local {

using types::IndexLabel;

constexpr const char* kNotPositions = "iloc requires integer, integer slice, list of integers, or boolean mask";

// The indexer's copy of the Series, borrowed for the call; a mutably borrowed indexer
// fails with the borrow error.
template <class T>
SharedRef<T> borrow_indexer(nb::handle self) {
  return borrow_shared(*nb::inst_ptr<T>(self), nb::borrow(self));
}

nb::object value_at_position(const frame::Series& series, std::int64_t position) {
  try {
    return column_scalar_to_py(series.values, frame::series_value_at_position(series, position));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

nb::object rows_at_positions(const frame::Series& series, std::span<const std::int64_t> positions) {
  try {
    return new_series_object(series_iloc_positions(series, positions));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

// Rows of a resolved slice: contiguous rows share the buffers, and a range index stays a
// lazy range instead of materialising its labels.
frame::Series rows_of_slice(const frame::Series& series, const SliceBounds& b) {
  std::optional<frame::Series> rows;
  try {
    rows = b.step == 1 ? frame::series_slice_range(series, b.start, b.stop)
                       : frame::series_slice_positions(series, b.count == 0 ? 0 : static_cast<std::uint64_t>(b.start),
                                                       b.step, b.count);
  } catch (const qv::Error& e) {
    throw frame_error_as_value_error(e);
  }
  frame::Series& out = *rows;
  if (std::optional<index::RangeSpan> span = index::index_range_slice(series.index, b.start, b.stop, b.step)) {
    out.index.set_range_span(*span);
  }
  return std::move(out);
}

bool is_bool_dtype(const types::DType& dtype) {
  return dtype.is(types::DTypeKind::Bool) || dtype.is(types::DTypeKind::BoolNullable);
}

// A Series key: booleans (by dtype, or values that are all booleans or missing) mask the
// rows aligned by label; integers are positions, as every other iloc key reads them.
nb::object rows_of_series_key(const frame::Series& series, const frame::Series& key) {
  if (key.values.dtype().is(types::DTypeKind::Int64)) {
    if (std::optional<std::span<const std::int64_t>> positions = columnar::column_i64_slice(key.values)) {
      return rows_at_positions(series, *positions);
    }
  }
  if (!is_bool_dtype(key.values.dtype())) {
    const std::span<const types::Scalar> values = columnar::column_values(key.values);
    bool all_int = true;
    bool all_bool_or_missing = true;
    for (const types::Scalar& v : values) {
      all_int = all_int && v.is(types::ScalarTag::Int64);
      all_bool_or_missing = all_bool_or_missing && (v.is(types::ScalarTag::Bool) || v.is(types::ScalarTag::Null));
    }
    if (all_int) {
      std::vector<std::int64_t> positions;
      positions.reserve(values.size());
      for (const types::Scalar& v : values) positions.push_back(v.as_int64());
      return rows_at_positions(series, positions);
    }
    if (!all_bool_or_missing) raise_type_error(kNotPositions);
  }
  check_bool_mask_missing(key);
  try {
    return new_series_object(frame::series_select_by_series(series, key));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

// KeyError "at: label {} not found in index" with the label's kind and value.
[[noreturn]] void raise_label_not_found(const IndexLabel& label) {
  throw frame_error_to_key_error(frame::FrameError::compatibility_rejected(
      fmt::format("at: label {} not found in index", types::index_label_debug_fmt(label)),
      ErrorCategory::KeyError));
}

// A text key on an index of datetimes names the datetime it parses to.
IndexLabel adapt_to_index(const index::Index& index, IndexLabel label) {
  if (!label.is(types::IndexLabelKind::Utf8) || index::index_len(index) == 0) return label;
  if (index::index_label_kinds(index) != index::kKindDatetime64) return label;
  // The cached kinds already say every label is a datetime: one label stands for them all,
  // sparing a scan of the index per read.
  const IndexLabel first = frame::index_label_scalar_at(index, 0);
  return frame::parse_datetime_key_strings(std::span<const IndexLabel>(&first, 1), label);
}

// The one row of a label; none when it is absent or held more than once.
std::optional<std::uint64_t> single_row_of(const index::Index& index, const IndexLabel& label) {
  const std::optional<std::uint64_t> row = index::index_get_loc(index, label);
  if (!row || !index::index_has_duplicates(index)) return row;
  if (index::index_positions_of_label(index, label).size() != 1) return std::nullopt;
  return row;
}

}  // namespace series_indexer_read_local
}  // namespace

nb::object series_iloc_getitem(nb::handle self, nb::handle key) {
  using namespace series_indexer_read_local;
  SharedRef<PySeriesILoc> ref = borrow_indexer<PySeriesILoc>(self);
  const frame::Series& series = ref->value;
  const nb::object k = resolve_callable_key(ref->owner, key);
  PyObject* kp = k.ptr();

  if (PyIndex_Check(kp)) {
    if (const std::optional<std::int64_t> position = int_key(k)) return value_at_position(series, *position);
    // An integer beyond 64 bits is out of range, not a key of the wrong kind.
    if (PyLong_Check(kp)) {
      throw frame_error_as_index_error(frame::FrameError::compatibility_rejected(
          fmt::format("iat: position {} out of bounds for Series of length {}", nb::str(k).c_str(),
                      columnar::column_len(series.values)),
          ErrorCategory::IndexError));
    }
  }
  if (PySlice_Check(kp)) {
    return new_series_object(rows_of_slice(series, slice_indices(k, columnar::column_len(series.values))));
  }
  if (std::optional<SharedRef<PySeries>> held = try_borrow_shared<PySeries>(k)) {
    return rows_of_series_key(series, (*held)->value);
  }
  if (!PyUnicode_Check(kp) && !PyBytes_Check(kp)) {
    if (std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(k)) {
      try {
        return new_series_object(frame::series_filter_mask(series, *mask));
      } catch (const qv::Error& e) {
        throw frame_error_as_index_error(e);
      }
    }
  }
  if (std::optional<std::vector<std::int64_t>> positions = position_list_key(k)) {
    return rows_at_positions(series, *positions);
  }
  raise_type_error(kNotPositions);
}

nb::object series_at_getitem(nb::handle self, nb::handle key) {
  using namespace series_indexer_read_local;
  SharedRef<PySeriesAt> ref = borrow_indexer<PySeriesAt>(self);
  const frame::Series& series = ref->value;
  const nb::object k = coerce_series_key(series.index, key, true);
  const IndexLabel label = adapt_to_index(series.index, py_to_index_label(k));
  const std::optional<std::uint64_t> row = single_row_of(series.index, label);
  if (!row) raise_label_not_found(label);
  try {
    return column_scalar_to_py(series.values, frame::series_value_at_position(series, static_cast<std::int64_t>(*row)));
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

nb::object series_iat_getitem(nb::handle self, nb::handle key) {
  using namespace series_indexer_read_local;
  SharedRef<PySeriesIAt> ref = borrow_indexer<PySeriesIAt>(self);
  return value_at_position(ref->value, arg_i64(key, "key"));
}

}  // namespace qv::py
