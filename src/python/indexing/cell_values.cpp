#include "python/indexing/cell_values.h"

#include <Python.h>

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/frame_error.h"
#include "index/get_loc.h"
#include "index/index_meta.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::frame {

types::IndexLabel index_label_scalar_at(const index::Index& index, std::uint64_t position) {
  QV_CHECK(position < index::index_len(index), "label position in bounds");
  return index.labels().label_at(position);
}

types::Scalar series_value_at_label(const Series& series, const types::IndexLabel& label) {
  const std::optional<std::uint64_t> row = index::index_get_loc(series.index, label);
  std::optional<types::Scalar> value;
  if (row) value = columnar::column_scalar_at(series.values, *row);
  if (!value) {
    throw FrameError::compatibility_rejected(
        fmt::format("at: label {} not found in index", types::label_to_string(label)), ErrorCategory::KeyError);
  }
  return std::move(*value);
}

types::Scalar series_value_at_position(const Series& series, std::int64_t position) {
  const std::uint64_t n = columnar::column_len(series.values);
  const auto len = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
  const std::int64_t p = position < 0 ? position + len : position;
  std::optional<types::Scalar> value;
  if (p >= 0 && p < len) value = columnar::column_scalar_at(series.values, static_cast<std::uint64_t>(p));
  if (!value) {
    throw FrameError::compatibility_rejected(
        fmt::format("iat: position {} out of bounds for Series of length {}", position, n), ErrorCategory::IndexError);
  }
  return std::move(*value);
}

}  // namespace qv::frame

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace cell_values_local {

bool contains(const types::IntervalValue& iv, double x) {
  using types::IntervalClosed;
  const bool left_closed = iv.closed == IntervalClosed::Left || iv.closed == IntervalClosed::Both;
  const bool right_closed = iv.closed == IntervalClosed::Right || iv.closed == IntervalClosed::Both;
  const bool above = left_closed ? iv.left <= x : iv.left < x;
  const bool below = right_closed ? x <= iv.right : x < iv.right;
  return above && below;
}

// Each distinct interval holding x, in the order of its first position.
std::vector<types::IntervalValue> intervals_containing(const index::Index& index, double x) {
  std::vector<types::IntervalValue> out;
  if (std::isnan(x)) return out;
  const std::uint64_t n = index::index_len(index);
  for (std::uint64_t i = 0; i < n; ++i) {
    const IndexLabel l = index.labels().label_at(i);
    if (!l.is(IndexLabelKind::Interval)) continue;
    const types::IntervalValue& iv = l.as_interval();
    if (!contains(iv, x)) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || (o.left == iv.left && o.right == iv.right && o.closed == iv.closed);
    if (!seen) out.push_back(iv);
  }
  return out;
}

bool is_numpy_integer(nb::handle key) {
  static nb::object integer = nb::module_::import_("numpy").attr("integer");
  const int r = PyObject_IsInstance(key.ptr(), integer.ptr());
  if (r < 0) PyErr_Clear();
  return r == 1;
}

// Floats and ints (bool itself excluded) and numpy integers.
bool is_number_key(nb::handle key) {
  PyObject* k = key.ptr();
  if (PyFloat_Check(k)) return true;
  if (PyLong_Check(k)) return !PyBool_Check(k);
  return is_numpy_integer(key);
}

std::optional<double> number_value(nb::handle key) {
  const double x = PyFloat_AsDouble(key.ptr());
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return x;
}

nb::object interval_object(const types::IntervalValue& iv) { return label_to_py(IndexLabel::interval(iv)); }

nb::object coerce_list(const index::Index& index, nb::handle key, nb::handle list) {
  const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
  Py_ssize_t first_float = n;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (PyFloat_Check(PyList_GET_ITEM(list.ptr(), i))) {
      first_float = i;
      break;
    }
  }
  nb::list out;
  bool replaced = false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), i));
    std::optional<double> x = is_number_key(item) ? number_value(item) : std::nullopt;
    if (!x) {
      out.append(item);
      continue;
    }
    const auto found = intervals_containing(index, *x);
    if (!found.empty()) {
      replaced = true;
      for (const auto& iv : found) out.append(interval_object(iv));
    } else if (first_float < n) {
      out.append(nb::float_(*x));
    } else {
      out.append(item);
    }
  }
  if (replaced) return out;
  return nb::borrow(key);
}

}  // namespace cell_values_local
}  // namespace

nb::object index_label_to_py(const index::Index& index, const IndexLabel& label) {
  if (label.is(IndexLabelKind::Int64)) {
    if (index.range_span()) return nb::int_(label.as_int64());
    return numpy_scalar_of(types::Scalar::int64(label.as_int64()));
  }
  if (label.is(IndexLabelKind::Float64)) return numpy_scalar_of(types::Scalar::float64(label.as_f64()), "float64");
  return index_label_to_py_plain(index, label);
}

nb::object index_label_to_py_plain(const index::Index& index, const IndexLabel& label) {
  if (label.is(IndexLabelKind::Datetime64) && index.tz() && !types::label_is_missing(label)) {
    return new_object(PyTimestamp{{}, index.tz(), label.as_datetime_ns(), StampUnit::ns});
  }
  return label_to_py(label);
}

nb::object coerce_series_key(const index::Index& index, nb::handle key, bool unmatched_is_error) {
  using namespace cell_values_local;
  if (index::index_is_empty(index) || index::index_label_kinds(index) != index::kKindInterval) {
    return nb::borrow(key);
  }
  if (is_number_key(key)) {
    const std::optional<double> x = number_value(key);
    const auto found = x ? intervals_containing(index, *x) : std::vector<types::IntervalValue>{};
    if (found.size() == 1) return interval_object(found[0]);
    if (found.size() > 1) {
      nb::list out;
      for (const auto& iv : found) out.append(interval_object(iv));
      return out;
    }
    if (unmatched_is_error) {
      set_error_with_arg(PyExc_KeyError, key);
      throw nb::python_error();
    }
    return nb::borrow(key);
  }
  if (PyUnicode_Check(key.ptr()) || PyTuple_Check(key.ptr())) return nb::borrow(key);
  if (PyList_Check(key.ptr())) return coerce_list(index, key, key);
  nb::object listed = nb::steal(PyObject_CallMethod(key.ptr(), "tolist", nullptr));
  if (!listed.is_valid()) {
    PyErr_Clear();
    return nb::borrow(key);
  }
  if (!PyList_Check(listed.ptr())) return nb::borrow(key);
  return coerce_list(index, key, listed);
}

}  // namespace qv::py
