// Python values given for an axis (`index=`, new column labels) as engine labels, and ranges
// and one-dimensional numpy arrays read directly into typed indexes.
#include <utility>

#include "index/index_build.h"
#include "index/multi_flatten.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_traits.h"

namespace qv::py {

using index::Index;
using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace axis_index_local {

// A shared borrow taken without raising; none when obj is no T or is being changed.
template <class T>
std::optional<SharedRef<T>> quiet_borrow(nb::handle obj) {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  return std::optional<SharedRef<T>>(std::in_place, *v);
}

std::vector<IndexLabel> labels_of(const Index& ix) {
  std::span<const IndexLabel> labels = index::index_values_slice(ix);
  return std::vector<IndexLabel>(labels.begin(), labels.end());
}

nb::object attr_or_raise(nb::handle obj, const char* name) {
  nb::object v = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!v.is_valid()) throw nb::python_error();
  return v;
}

std::optional<Index> range_to_index(nb::handle value) {
  auto start = try_int64_attr(value, "start"), stop = try_int64_attr(value, "stop"),
       step = try_int64_attr(value, "step");
  if (!start || !stop || !step) return std::nullopt;
  return index::range_index_from_parts(*start, *stop, *step);
}

std::optional<Index> empty_array_index(std::string_view dtype_name) {
  index::DtypeHint hint;
  if (dtype_name == "int64") hint = index::DtypeHint::Int64;
  else if (dtype_name == "int32") hint = index::DtypeHint::Int32;
  else if (dtype_name == "float64") hint = index::DtypeHint::Float64;
  else if (dtype_name == "bool") hint = index::DtypeHint::Bool;
  else if (dtype_name == "datetime64[ns]") hint = index::DtypeHint::Datetime64;
  else if (dtype_name == "timedelta64[ns]") hint = index::DtypeHint::Timedelta64;
  else return std::nullopt;
  Index ix = index::index_new({});
  ix.set_dtype_hint(hint);
  return ix;
}

// The labels of an iterable, item by item.
std::vector<IndexLabel> iterated_labels(nb::handle value) {
  nb::object it = nb::steal(PyObject_GetIter(value.ptr()));
  if (!it.is_valid()) {
    PyErr_Clear();
    raise_type_error("Index must be a sequence or Index");
  }
  std::vector<IndexLabel> labels;
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    labels.push_back(py_to_index_label(item));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return labels;
}

}  // namespace axis_index_local
}  // namespace

std::vector<IndexLabel> normalize_numeric_labels(std::vector<IndexLabel> labels) {
  bool any_int = false, any_float = false, any_null = false, all_numeric_or_null = true;
  for (const IndexLabel& l : labels) {
    switch (l.kind()) {
      case IndexLabelKind::Int64: any_int = true; break;
      case IndexLabelKind::Float64: any_float = true; break;
      case IndexLabelKind::Null: any_null = true; break;
      default: all_numeric_or_null = false; break;
    }
  }
  if (!((any_int && any_float) || any_null)) return labels;
  if (!(any_int || any_float) || !all_numeric_or_null) return labels;
  for (IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Int64)) l = IndexLabel::float64(static_cast<double>(l.as_int64()));
    else if (l.is(IndexLabelKind::Null)) l = IndexLabel::null(types::NullKind::NaN);
  }
  return labels;
}

std::optional<Index> py_array_to_index(nb::handle value) {
  using namespace axis_index_local;
  if (Py_TYPE(value.ptr()) == &PyRange_Type) {
    if (std::optional<Index> r = range_to_index(value)) return r;
  }
  std::optional<std::string> type_name = try_type_name(value);
  if (!type_name || *type_name != "ndarray") return std::nullopt;
  nb::object dtype = attr_or_raise(value, "dtype");
  const std::string dtype_name = py_str_text(attr_or_raise(dtype, "name"));
  const std::int64_t ndim = nb::cast<std::int64_t>(attr_or_raise(value, "ndim"));
  if (ndim == 1) {
    const Py_ssize_t len = PyObject_Length(value.ptr());
    if (len < 0) throw nb::python_error();
    if (len == 0) return empty_array_index(dtype_name);
  }
  if (ndim != 1) return std::nullopt;
  const std::string kind = py_str_text(attr_or_raise(dtype, "kind"));
  if (kind == "M") return index::index_from_datetime_ns(datetimelike_array_to_nanos(value, "datetime64[ns]").nanos);
  if (kind == "m") return index::index_from_timedelta_ns(datetimelike_array_to_nanos(value, "timedelta64[ns]").nanos);
  if (dtype_name == "int64") {
    const int native = PyObject_IsTrue(attr_or_raise(dtype, "isnative").ptr());
    if (native < 0) throw nb::python_error();
    if (native == 1) return index::index_from_int64_vec(read_numpy_values<std::int64_t>(value, "i64"));
  }
  return std::nullopt;
}

std::vector<IndexLabel> py_to_axis_index(nb::handle value, std::uint64_t n) {
  using namespace axis_index_local;
  if (!value.is_valid()) {
    std::vector<IndexLabel> labels;
    labels.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) labels.push_back(IndexLabel::int64(static_cast<std::int64_t>(i)));
    return labels;
  }
  if (std::optional<std::vector<IndexLabel>> labels = index_object_labels(value)) return std::move(*labels);
  if (auto mi = quiet_borrow<PyMultiIndex>(value))
    return labels_of(index::multiindex_to_flat_index((*mi)->multi, ", "));
  if (auto s = quiet_borrow<PySeries>(value)) {
    std::span<const types::Scalar> values = columnar::column_values((*s)->value.values);
    std::vector<IndexLabel> labels;
    labels.reserve(values.size());
    for (const types::Scalar& v : values) labels.push_back(py::scalar_to_index_label(v));
    return labels;
  }
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    // A snapshot: converting an item can run code that changes the sequence.
    nb::object items = nb::steal(PySequence_Tuple(value.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    std::vector<IndexLabel> labels;
    labels.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i)
      labels.push_back(py_to_index_label(PyTuple_GET_ITEM(items.ptr(), i)));
    return normalize_numeric_labels(std::move(labels));
  }
  if (std::optional<Index> ix = py_array_to_index(value)) return labels_of(*ix);
  return normalize_numeric_labels(iterated_labels(value));
}

}  // namespace qv::py
