#include "python/indexing/series_setitem.h"

#include <Python.h>

#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/select/series_select.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/positional_checks.h"
#include "python/indexing/column_writes.h"
#include "python/indexing/frame_getitem.h"
#include "python/indexing/hier_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/row_label_keys.h"
#include "python/indexing/row_set_keys.h"
#include "python/module/objects.h"

namespace qv::py {

using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_setitem_local {

// Whether the object has the attribute; a lookup that fails otherwise than by
// AttributeError answers `on_error` (its exception dropped).
bool has_attribute(nb::handle obj, const char* name, bool on_error) {
  PyObject* found = PyObject_GetAttrString(obj.ptr(), name);
  if (found != nullptr) {
    Py_DECREF(found);
    return true;
  }
  const bool missing = PyErr_ExceptionMatches(PyExc_AttributeError) != 0;
  PyErr_Clear();
  return missing ? false : on_error;
}

std::vector<std::uint64_t> mask_positions(std::span<const std::uint8_t> mask, std::uint64_t rows) {
  if (mask.size() != rows)
    raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask.size(), rows));
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (mask[i] != 0) out.push_back(i);
  }
  return out;
}

// A label slice: every row from the start label through the stop label.
std::vector<std::uint64_t> label_slice_positions(const frame::Series& series, nb::handle slice) {
  const auto bound = [&](const char* name) -> std::optional<IndexLabel> {
    nb::object b = nb::steal(PyObject_GetAttrString(slice.ptr(), name));
    if (!b.is_valid()) throw nb::python_error();
    if (b.is_none()) return std::nullopt;
    return py_to_index_label(b);
  };
  nb::object step = nb::steal(PyObject_GetAttrString(slice.ptr(), "step"));
  if (!step.is_valid()) throw nb::python_error();
  if (!step.is_none()) throw not_supported_error("loc label slices with a step");
  const std::optional<IndexLabel> start = bound("start");
  const std::optional<IndexLabel> stop = bound("stop");
  try {
    return frame::series_loc_slice_positions(series, start, stop);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

// A boolean Series key: by position when its labels are the Series' own, else by label
// (a label the key lacks, or a missing key value, selects nothing).
std::vector<std::uint64_t> bool_series_positions(std::span<const IndexLabel> labels, nb::handle key,
                                                 std::span<const std::uint8_t> mask) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(key);
  const std::span<const IndexLabel> theirs = index::index_values_slice(ref->value.index);
  bool same = theirs.size() == labels.size() && mask.size() == labels.size();
  // Indexes sharing their label storage need no label-by-label comparison.
  if (same && theirs.data() != labels.data()) {
    for (std::size_t i = 0; same && i < labels.size(); ++i) same = types::label_eq(labels[i], theirs[i]);
  }
  if (same) return mask_positions(mask, labels.size());
  std::unordered_map<IndexLabel, std::uint8_t, types::IndexLabelHash, types::IndexLabelEq> by_label;
  by_label.reserve(theirs.size());
  for (std::size_t i = 0; i < theirs.size() && i < mask.size(); ++i) by_label[theirs[i]] = mask[i];
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    const auto it = by_label.find(labels[i]);
    if (it != by_label.end() && it->second != 0) out.push_back(i);
  }
  return out;
}

std::vector<std::uint64_t> one_label_positions(std::span<const IndexLabel> labels, nb::handle key) {
  const IndexLabel label = py_to_index_label(key);
  ResolvedKey resolved = resolve_text_label_key(labels, label);
  if (auto* positions = std::get_if<std::vector<std::uint64_t>>(&resolved)) return std::move(*positions);
  return label_positions(labels, std::get<IndexLabel>(resolved));
}

frame::Series new_series(const frame::Series& source, index::Index index, columnar::Column column) {
  try {
    return frame::series_new(source.name, std::move(index), std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Enlargement: the labels plus the new one (only the index name kept), the values plus the
// converted scalar, the column's dtype inferred anew unless a nullable dtype can hold it.
frame::Series append_row(frame::Series series, const IndexLabel& label, nb::handle value) {
  const std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  index::LabelVec grown_labels(labels.begin(), labels.end());
  grown_labels.push_back(label);
  index::Index grown_index = [&] {
    try {
      return frame::index_with_name(index::index_new(std::move(grown_labels)), series.index.name());
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  Scalar scalar = py_to_engine_scalar(value);
  const std::span<const Scalar> old = columnar::column_values(series.values);
  std::vector<Scalar> values(old.begin(), old.end());
  values.push_back(std::move(scalar));
  std::optional<types::DType> nullable;
  if (types::dtype_is_nullable(series.values.dtype()))
    nullable = nullable_dtype_for_scalar(series.values.dtype(), values.back());
  columnar::Column column = [&] {
    try {
      return nullable ? columnar::column_new(*nullable, std::move(values))
                      : columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return new_series(series, std::move(grown_index), std::move(column));
}

}  // namespace series_setitem_local
}  // namespace

bool is_scalar_key(nb::handle key) {
  if (PyUnicode_Check(key.ptr())) return true;
  if (series_setitem_local::has_attribute(key, "__len__", true)) return false;
  return !PySlice_Check(key.ptr());
}

std::uint64_t checked_series_position(const frame::Series& series, std::int64_t position) {
  const std::uint64_t rows = std::min<std::uint64_t>(index::index_len(series.index), INT64_MAX);
  // In unsigned arithmetic: the end-relative form of INT64_MIN must not overflow.
  const std::uint64_t shifted = position < 0 ? static_cast<std::uint64_t>(position) + rows
                                             : static_cast<std::uint64_t>(position);
  const bool in_range = position < 0 ? static_cast<std::uint64_t>(-(position + 1)) < rows && shifted < rows
                                     : shifted < rows;
  if (!in_range) throw position_out_of_bounds_error(series, position);
  return shifted;
}

SetTarget series_setitem_target(const frame::Series& series, nb::handle key) {
  using namespace series_setitem_local;
  const std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  SetTarget target;
  if (const auto& mi = series.index.row_multiindex()) {
    if (auto rows = multiindex_key_rows(*mi, key, true)) {
      target.positions = std::move(*rows);
      return target;
    }
  }
  if (auto label = new_row_label(labels, key)) {
    target.new_label = std::move(*label);
    return target;
  }
  if (PySlice_Check(key.ptr())) {
    target.positions = label_slice_positions(series, key);
    return target;
  }
  if (const auto mask = series_bool_mask(key)) {
    target.positions = bool_series_positions(labels, key, *mask);
    return target;
  }
  if (PyList_Check(key.ptr()) || has_attribute(key, "tolist", false)) {
    if (const auto mask = extract_bool_mask(key)) {
      target.positions = mask_positions(*mask, labels.size());
      return target;
    }
  }
  const std::optional<std::vector<IndexLabel>> list = key_to_label_list(key);
  if (!list) {
    target.positions = one_label_positions(labels, key);
    return target;
  }
  for (const IndexLabel& label : *list) {
    const std::vector<std::uint64_t> found = label_positions(labels, label);
    target.positions.insert(target.positions.end(), found.begin(), found.end());
  }
  return target;
}

frame::Series write_series_values(frame::Series series, const SetTarget& target, nb::handle value, bool widen) {
  using namespace series_setitem_local;
  if (target.new_label) return append_row(std::move(series), *target.new_label, value);
  if (widen && target.positions.empty()) {
    if (const std::optional<Scalar> scalar = value_as_scalar(value)) {
      columnar::Column column = coerce_column_for_scalar(series.values, *scalar);
      index::Index index = series.index;
      return new_series(series, std::move(index), std::move(column));
    }
  }
  std::vector<Scalar> values = values_for_rows(index::index_values_slice(series.index), target.positions, value);
  columnar::Column column = series.values;
  if (widen) {
    if (auto widened = widen_int_column_for_floats(column, value, values)) column = std::move(*widened);
  }
  column = write_column_values(column, target.positions, std::move(values));
  index::Index index = std::move(series.index);
  return new_series(series, std::move(index), std::move(column));
}

}  // namespace qv::py
