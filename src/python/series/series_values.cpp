#include "python/series/series_values.h"

#include <Python.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/series_utils.h"
#include "python/convert/to_python.h"
#include "python/index/axis_objects.h"
#include "python/indexing/column_scalar.h"
#include "python/module/objects.h"
#include "types/dtype_rules.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::IndexLabelKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace series_values_local {

nb::list new_list(std::size_t n) {
  nb::list out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(n)));
  if (!out.is_valid()) throw nb::python_error();
  return out;
}

void set_item(nb::list& out, std::size_t i, PyObject* v) {
  if (v == nullptr) throw nb::python_error();
  PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
}

// Integer-bounded intervals next to a missing value come out with float bounds, as the
// missing value turns the whole set into floats.
std::vector<Scalar> intervals_as_float(std::span<const Scalar> values) {
  bool int_interval = false;
  bool missing = false;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Interval) && v.as_interval().subtype == types::IntervalSubtype::Int64) int_interval = true;
    if (v.is_missing()) missing = true;
  }
  if (!int_interval || !missing) return {};
  std::vector<Scalar> out(values.begin(), values.end());
  for (Scalar& v : out) {
    if (!v.is(ScalarTag::Interval)) continue;
    types::IntervalValue iv = v.as_interval();
    iv.subtype = types::IntervalSubtype::Float64;
    v = Scalar::interval(iv);
  }
  return out;
}

// The values of the Series with categories decoded, and the column they are read against.
struct ReadValues {
  Column column;
  std::vector<Scalar> owned;
  std::span<const Scalar> values;
};

ReadValues read_values(const frame::Series& series) {
  ReadValues r{series.values, {}, {}};
  if (series.categorical || series.values.categories()) {
    r.column = frame::series_decode_categories(series).values;
  }
  r.values = columnar::column_values(r.column);
  r.owned = intervals_as_float(r.values);
  if (!r.owned.empty()) r.values = r.owned;
  return r;
}

template <class Convert>
nb::list convert_all(const frame::Series& series, Convert&& convert) {
  if (std::optional<nb::list> dense = dense_column_list(series.values)) return std::move(*dense);
  ReadValues r = read_values(series);
  nb::list out = new_list(r.values.size());
  for (std::size_t i = 0; i < r.values.size(); ++i) set_item(out, i, convert(r.column, r.values[i]).release().ptr());
  return out;
}

bool is_masked(const Column& column) {
  const DTypeKind k = column.dtype().kind();
  return k == DTypeKind::BoolNullable || k == DTypeKind::Int64Nullable || k == DTypeKind::Float64Nullable;
}

}  // namespace series_values_local
}  // namespace

std::optional<nb::list> dense_column_list(const Column& column) {
  using namespace series_values_local;
  if (column.utf8_flag() || column.categories() || !columnar::validity_all_valid(column.validity()))
    return std::nullopt;
  switch (column.dtype().kind()) {
    case DTypeKind::Float64: {
      auto s = columnar::column_f64_slice(column);
      if (!s) return std::nullopt;
      nb::list out = new_list(s->size());
      for (std::size_t i = 0; i < s->size(); ++i) set_item(out, i, PyFloat_FromDouble((*s)[i]));
      return out;
    }
    case DTypeKind::Int64: {
      auto s = columnar::column_i64_slice(column);
      if (!s) return std::nullopt;
      nb::list out = new_list(s->size());
      for (std::size_t i = 0; i < s->size(); ++i) set_item(out, i, PyLong_FromLongLong((*s)[i]));
      return out;
    }
    case DTypeKind::Bool: {
      auto s = columnar::column_bool_slice(column);
      if (!s) return std::nullopt;
      nb::list out = new_list(s->size());
      for (std::size_t i = 0; i < s->size(); ++i) set_item(out, i, Py_NewRef((*s)[i] ? Py_True : Py_False));
      return out;
    }
    default: return std::nullopt;
  }
}

nb::list series_values_list(const frame::Series& series) {
  using namespace series_values_local;
  return convert_all(series, [](const Column& c, const Scalar& v) { return scalar_to_py(c, v); });
}

nb::list series_iteration_list(const frame::Series& series) {
  using namespace series_values_local;
  const bool masked = is_masked(series.values);
  return convert_all(series, [masked](const Column& c, const Scalar& v) {
    return masked ? column_scalar_to_py(c, v) : scalar_to_py(c, v);
  });
}

nb::object series_name_object(const frame::Series& series) {
  if (series.name.text.empty()) return nb::none();
  return label_to_py(index::name_to_label(series.name));
}

nb::object series_index_object(nb::handle owner, const index::Index& index) {
  return linked_index_object(owner, index, /*is_columns_axis=*/false);
}

nb::list series_row_labels(const frame::Series& series) {
  using namespace series_values_local;
  const index::Index& idx = series.index;
  const std::uint64_t n = index::index_len(idx);
  nb::list out = new_list(n);
  if (const auto& mi = idx.row_multiindex()) {
    for (std::uint64_t i = 0; i < n; ++i) {
      std::vector<nb::object> parts = multiindex_row_to_py(*mi, i);
      PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(parts.size()));
      if (t == nullptr) throw nb::python_error();
      for (std::size_t k = 0; k < parts.size(); ++k) PyTuple_SET_ITEM(t, k, parts[k].release().ptr());
      set_item(out, i, t);
    }
    return out;
  }
  const auto& labels = idx.labels();
  for (std::uint64_t i = 0; i < n; ++i) {
    types::IndexLabel label = labels.label_at(i);
    if (idx.tz() && label.is(IndexLabelKind::Datetime64) && label.as_datetime_ns() != types::kNaT) {
      PyTimestamp ts;
      ts.zone = *idx.tz();
      ts.value = label.as_datetime_ns();
      set_item(out, i, new_object(std::move(ts)).release().ptr());
    } else {
      set_item(out, i, label_to_py(label).release().ptr());
    }
  }
  return out;
}

bool series_has_missing(const frame::Series& series) {
  const Column& c = series.values;
  if (columnar::column_has_nulls(c)) return true;
  if (c.dtype().kind() == DTypeKind::Float64 || c.dtype().kind() == DTypeKind::Float64Nullable) {
    if (auto s = columnar::column_f64_slice(c)) {
      for (double x : *s) {
        if (std::isnan(x)) return true;
      }
      return false;
    }
  }
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is_missing()) return true;
  }
  return false;
}

}  // namespace qv::py

namespace qv::py {

void check_series_axis(nb::handle axis) {
  if (!axis.is_valid() || axis.is_none()) return;
  bool ok = false;
  if (PyIndex_Check(axis.ptr())) {
    nb::object as_int = nb::steal(PyNumber_Index(axis.ptr()));
    if (!as_int.is_valid()) throw nb::python_error();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    ok = overflow == 0 && v == 0;
  } else if (PyUnicode_Check(axis.ptr())) {
    const std::string_view text = nb::borrow<nb::str>(axis).c_str();
    ok = text == "index" || text == "rows";
  }
  if (ok) return;
  nb::str shown = nb::str(axis);
  PyErr_Format(PyExc_ValueError, "No axis named %s for object type Series", shown.c_str());
  throw nb::python_error();
}

}  // namespace qv::py
