#include "python/indexing/series_setitem.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "columnar/cast/narrow_cast.h"
#include "columnar/gather/element_services.h"
#include "columnar/storage/column_build.h"
#include "index/factorize.h"
#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_getitem.h"
#include "python/module/objects.h"
#include "python/convert/to_python.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;

namespace {
namespace series_setitem_local {

bool has_attribute(nb::handle obj, const char* name) {
  const int r = PyObject_HasAttrString(obj.ptr(), name);
  return r == 1;
}


// The items of a list-like key or value: numpy arrays through tolist, everything else
// through the sequence protocol.
nb::object items_list(nb::handle obj) {
  nb::handle source = obj;
  nb::object listed;
  if (has_attribute(obj, "tolist") && has_attribute(obj, "dtype")) {
    listed = nb::steal(PyObject_CallMethod(obj.ptr(), "tolist", nullptr));
    if (!listed.is_valid()) throw nb::python_error();
    if (!PyList_Check(listed.ptr())) return nb::steal(PySequence_List(nb::make_tuple(listed).ptr()));
    return listed;
  }
  nb::object out = nb::steal(PySequence_List(source.ptr()));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

// str(numpy.asarray(labels)): the placeholder of the "not in index" message.
std::string missing_text(nb::handle labels) {
  nb::object np = nb::module_::import_("numpy");
  return py_str_text(np.attr("asarray")(labels));
}

std::vector<std::uint64_t> positions_of_label(std::span<const IndexLabel> labels, const IndexLabel& key) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    if (types::label_eq(labels[i], key)) out.push_back(i);
  }
  return out;
}

std::vector<std::uint64_t> mask_positions(const std::vector<std::uint8_t>& mask, std::uint64_t rows) {
  if (mask.size() != rows)
    raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask.size(), rows));
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (mask[i] != 0) out.push_back(i);
  }
  return out;
}

// A label slice: from the first row of `start` to the last row of `stop`, both included.
std::vector<std::uint64_t> label_slice_positions(std::span<const IndexLabel> labels, nb::handle slice) {
  nb::object step = nb::steal(PyObject_GetAttrString(slice.ptr(), "step"));
  if (!step.is_valid()) throw nb::python_error();
  if (!step.is_none()) throw not_supported_error("loc label slices with a step");
  nb::object start = nb::steal(PyObject_GetAttrString(slice.ptr(), "start"));
  nb::object stop = nb::steal(PyObject_GetAttrString(slice.ptr(), "stop"));
  if (!start.is_valid() || !stop.is_valid()) throw nb::python_error();
  std::uint64_t first = 0;
  std::uint64_t end = labels.size();
  if (!start.is_none()) {
    const auto found = positions_of_label(labels, py_to_index_label(start));
    if (found.empty()) raise_key_error(py_str_text(start));
    first = found.front();
  }
  if (!stop.is_none()) {
    const auto found = positions_of_label(labels, py_to_index_label(stop));
    if (found.empty()) raise_key_error(py_str_text(stop));
    end = found.back() + 1;
  }
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = first; i < end; ++i) out.push_back(i);
  return out;
}

[[noreturn]] void raise_new_category(const Scalar& value) {
  raise_type_error(fmt::format("Cannot setitem on a Categorical with a new category ({}), set the categories first",
                               py_str_text(engine_scalar_to_py(value))));
}

// Categorical values take only their categories; writing codes waits for the categorical
// editing routines, so an accepted value is refused rather than stored as a plain value.
void refuse_categorical_write(const frame::Series& series, std::span<const Scalar> values) {
  const columnar::CategoricalMeta* meta = series.values.categories();
  if (meta == nullptr && !series.categorical) return;
  const std::vector<Scalar>& categories = meta != nullptr ? meta->categories : series.categorical->categories;
  for (const Scalar& v : values) {
    if (v.is(types::ScalarTag::Null)) continue;
    bool known = false;
    for (const Scalar& c : categories) {
      if (types::scalar_eq(c, v)) {
        known = true;
        break;
      }
    }
    if (!known) raise_new_category(v);
  }
  throw not_supported_error("item assignment on a categorical Series");
}

// Whether every present Int64 value lies in the integer width's range.
bool ints_fit(std::span<const Scalar> values, types::NarrowWidth width) {
  std::int64_t lo = 0, hi = INT64_MAX;
  switch (width) {
    case types::NarrowWidth::Int8: lo = INT8_MIN, hi = INT8_MAX; break;
    case types::NarrowWidth::Int16: lo = INT16_MIN, hi = INT16_MAX; break;
    case types::NarrowWidth::Int32: lo = INT32_MIN, hi = INT32_MAX; break;
    case types::NarrowWidth::UInt8: hi = UINT8_MAX; break;
    case types::NarrowWidth::UInt16: hi = UINT16_MAX; break;
    case types::NarrowWidth::UInt32: hi = UINT32_MAX; break;
    case types::NarrowWidth::UInt64: break;
    case types::NarrowWidth::Float32: return false;
  }
  for (const Scalar& v : values) {
    if (v.is(types::ScalarTag::Int64) && (v.as_int64() < lo || v.as_int64() > hi)) return false;
  }
  return true;
}

// The new values keep the source's narrow width and string flag while they still fit
// them; a value outside the width widens the column as numpy's casting rules would.
columnar::Column keep_source_form(const columnar::Column& source, columnar::Column built) {
  if (source.utf8_flag() && built.dtype().is(types::DTypeKind::Utf8) && !built.utf8_flag())
    return columnar::column_with_utf8_flag(std::move(built));
  const std::optional<types::NarrowWidth> width = source.narrow_width();
  if (!width || built.narrow_width() || !(built.dtype() == source.dtype())) return built;
  const bool is_float = *width == types::NarrowWidth::Float32;
  if (!is_float && !ints_fit(columnar::column_values(built), *width)) return built;
  try {
    return columnar::column_cast_narrow(built, *width, types::dtype_is_nullable(built.dtype()) || columnar::column_has_nulls(built));
  } catch (const qv::Error&) {
    return built;
  }
}

// The values under the source's dtype when they fit it, else under the dtype they need.
columnar::Column typed_column(const columnar::Column& source, std::vector<Scalar> out) {
  try {
    columnar::Column built = columnar::column_new(source.dtype(), out);
    // A plain integer column holds no missing values: it becomes float64 with NaN.
    if (built.dtype().is(types::DTypeKind::Int64) && columnar::column_has_nulls(built)) {
      std::vector<Scalar> floats;
      floats.reserve(out.size());
      for (const Scalar& v : out) {
        floats.push_back(v.is(types::ScalarTag::Int64) ? Scalar::float64(static_cast<double>(v.as_int64()))
                         : v.is_missing()               ? Scalar::float64(std::nan(""))
                                                        : v);
      }
      return columnar::column_new(types::DType(types::DTypeKind::Float64), std::move(floats));
    }
    return keep_source_form(source, std::move(built));
  } catch (const qv::Error&) {
    // The values do not fit the dtype: the column takes the dtype of its new values.
  }
  try {
    return keep_source_form(source, columnar::column_from_scalars(std::move(out)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// A plain float, integer or bool column taking values of its own kind keeps its dtype, so
// the write goes straight into a copy of its typed buffer.
bool typed_write_applies(const columnar::Column& column, std::span<const Scalar> values) {
  if (column.narrow_width() || column.utf8_flag() || column.categories() != nullptr) return false;
  const types::DType& d = column.dtype();
  const auto all = [&](auto pred) { return std::all_of(values.begin(), values.end(), pred); };
  if (d.is(types::DTypeKind::Float64))
    return all([](const Scalar& v) { return v.is(types::ScalarTag::Float64) && !std::isnan(v.as_f64()); });
  if (d.is(types::DTypeKind::Int64) && !columnar::column_has_nulls(column))
    return all([](const Scalar& v) { return v.is(types::ScalarTag::Int64); });
  if (d.is(types::DTypeKind::Bool) && !columnar::column_has_nulls(column))
    return all([](const Scalar& v) { return v.is(types::ScalarTag::Bool); });
  return false;
}

// The column with values[k] at positions[k], later writes winning.
columnar::Column column_with_values_at(const columnar::Column& column, std::span<const std::uint64_t> positions,
                                       std::span<const Scalar> values) {
  if (typed_write_applies(column, values)) {
    try {
      return columnar::column_set_at_positions(column, positions, values);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  const std::span<const Scalar> old = columnar::column_values(column);
  std::vector<Scalar> out(old.begin(), old.end());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (positions[k] >= out.size()) QV_PANIC("pos in bounds");
    out[positions[k]] = values[k];
  }
  return typed_column(column, std::move(out));
}

bool is_scalar_value(nb::handle value) { return is_scalar_key(value); }

// One value per target position: a scalar repeated, or the items of an iterable of the
// same length. A Series value is taken row by row only when its labels are the target's.
std::vector<Scalar> values_for_positions(const frame::Series& series, std::span<const std::uint64_t> positions,
                                         nb::handle value) {
  if (is_scalar_value(value)) return std::vector<Scalar>(positions.size(), py_to_cell_value(value));
  if (PySeries* other = downcast<PySeries>(value)) {
    SharedRef<PySeries> ref = borrow_shared(*other, nb::borrow(value));
    const auto mine = index::index_values_slice(series.index);
    const auto theirs = index::index_values_slice(ref->value.index);
    bool same = mine.size() == theirs.size();
    for (std::size_t i = 0; same && i < mine.size(); ++i) same = types::label_eq(mine[i], theirs[i]);
    if (!same) throw not_supported_error("Series item assignment from a Series with other labels");
    const auto source = columnar::column_values(ref->value.values);
    std::vector<Scalar> out;
    out.reserve(positions.size());
    for (const std::uint64_t p : positions) out.push_back(source[p]);
    return out;
  }
  nb::object items = items_list(value);
  const auto n = static_cast<std::uint64_t>(PyList_GET_SIZE(items.ptr()));
  if (n != positions.size()) raise_value_error("Must have equal len keys and value when setting with an iterable");
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(py_to_cell_value(PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i))));
  return out;
}

}  // namespace series_setitem_local
}  // namespace

nb::object coerce_series_key(const frame::Series& series, nb::handle key) {
  (void)series;
  return nb::borrow(key);
}

bool is_scalar_key(nb::handle key) {
  if (PyUnicode_Check(key.ptr())) return true;
  return !series_setitem_local::has_attribute(key, "__len__") && !PySlice_Check(key.ptr());
}

std::optional<std::vector<std::int64_t>> series_setitem_key(nb::handle key) {
  using namespace series_setitem_local;
  PyObject* k = key.ptr();
  if (PyUnicode_Check(k) || PyTuple_Check(k)) return std::nullopt;
  if (!PyList_Check(k)) {
    nb::object abc = nb::module_::import_("collections.abc");
    const int is_seq = PyObject_IsInstance(k, abc.attr("Sequence").ptr());
    if (is_seq < 0) throw nb::python_error();
    if (is_seq == 0) return std::nullopt;
  }
  if (extract_bool_mask(key)) return std::nullopt;
  nb::object items = nb::steal(PySequence_List(k));
  if (!items.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  if (n == 0) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto v = try_index_int64(PyList_GET_ITEM(items.ptr(), i));
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

std::uint64_t normalize_position(const frame::Series& series, std::int64_t position) {
  const std::uint64_t rows = index::index_len(series.index);
  // In unsigned arithmetic: the end-relative form of INT64_MIN must not overflow.
  const std::uint64_t shifted = position < 0 ? static_cast<std::uint64_t>(position) + rows
                                             : static_cast<std::uint64_t>(position);
  const bool in_range = position < 0 ? static_cast<std::uint64_t>(-(position + 1)) < rows && shifted < rows
                                     : shifted < rows;
  if (!in_range) raise_index_error(fmt::format("index {} is out of bounds for axis 0 with size {}", position, rows));
  return shifted;
}

std::vector<std::uint64_t> positions_from_key(std::uint64_t rows, nb::handle slice) {
  Py_ssize_t start = 0, stop = 0, step = 0;
  if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) < 0) throw nb::python_error();
  const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(rows), &start, &stop, step);
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0, p = start; i < n; ++i, p += step) out.push_back(static_cast<std::uint64_t>(p));
  return out;
}

SeriesSetTarget series_setitem_target(const frame::Series& series, nb::handle key) {
  using namespace series_setitem_local;
  const auto labels = index::index_values_slice(series.index);
  const std::uint64_t rows = labels.size();
  SeriesSetTarget target;
  if (PySlice_Check(key.ptr())) {
    target.positions = label_slice_positions(labels, key);
    return target;
  }
  if (PySeries* key_series = downcast<PySeries>(key)) {
    // A Series mask selects by label; until alignment exists only one with the target's
    // labels is taken, position for position.
    SharedRef<PySeries> ref = borrow_shared(*key_series, nb::borrow(key));
    const auto theirs = index::index_values_slice(ref->value.index);
    bool same = theirs.size() == labels.size();
    for (std::size_t i = 0; same && i < labels.size(); ++i) same = types::label_eq(labels[i], theirs[i]);
    const types::DType& d = ref->value.values.dtype();
    const bool boolean = d.is(types::DTypeKind::Bool) || d.is(types::DTypeKind::BoolNullable);
    if (boolean && !same) throw not_supported_error("Series item assignment with a boolean Series of other labels");
  }
  if (auto mask = series_bool_mask(key)) {
    target.positions = mask_positions(*mask, rows);
    return target;
  }
  if (is_scalar_key(key)) {
    IndexLabel label = py_to_index_label(key);
    target.positions = positions_of_label(labels, label);
    if (target.positions.empty()) target.new_label = std::move(label);
    return target;
  }
  if (!PyTuple_Check(key.ptr())) {
    if (auto mask = extract_bool_mask(key)) {
      target.positions = mask_positions(*mask, rows);
      return target;
    }
  }
  nb::object items = items_list(key);
  nb::list missing;
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item = PyList_GET_ITEM(items.ptr(), i);
    const auto found = positions_of_label(labels, py_to_index_label(item));
    if (found.empty()) missing.append(item);
    target.positions.insert(target.positions.end(), found.begin(), found.end());
  }
  if (nb::len(missing) != 0) raise_key_error(fmt::format("{} not in index", missing_text(missing)));
  return target;
}

frame::Series series_setitem_apply(const frame::Series& series, const SeriesSetTarget& target, nb::handle value,
                                   bool flag) {
  using namespace series_setitem_local;
  (void)flag;
  frame::Series out = series;
  if (target.new_label) {
    const Scalar scalar = py_to_cell_value(value);
    refuse_categorical_write(series, std::span<const Scalar>(&scalar, 1));
    const std::uint64_t rows = index::index_len(series.index);
    try {
      out.index = index::index_insert_at(series.index, rows, *target.new_label);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
    const std::span<const Scalar> old = columnar::column_values(series.values);
    std::vector<Scalar> grown(old.begin(), old.end());
    grown.push_back(scalar);
    out.values = typed_column(series.values, std::move(grown));
    return out;
  }
  const std::vector<Scalar> values = values_for_positions(series, target.positions, value);
  refuse_categorical_write(series, values);
  out.values = column_with_values_at(series.values, target.positions, values);
  return out;
}

}  // namespace qv::py
