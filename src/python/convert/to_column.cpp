// py_to_engine_column: array-likes the Python layer can read in one piece, tested in a fixed
// order (engine objects first, then ranges, then numpy arrays).
#include <Python.h>

#include <cstring>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "index/index_meta.h"
#include "index/index_views.h"
#include "python/module/class_traits.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_label.h"
#include "python/convert/value_builders.h"

namespace qv::py {

using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;

namespace {

// A shared borrow of T when obj is one and is not mutably borrowed; else null.
template <class T>
const T* try_borrow(nb::handle obj, std::optional<SharedRef<T>>& hold) {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return nullptr;
  hold.emplace(*v);
  return v;
}

bool is_typed_index_object(nb::handle obj) {
  return is_instance_of(obj, ClassId::MultiIndex) || is_instance_of(obj, ClassId::PeriodIndex) ||
         is_instance_of(obj, ClassId::DatetimeIndex) || is_instance_of(obj, ClassId::TimedeltaIndex) ||
         is_instance_of(obj, ClassId::CategoricalIndex);
}

Column categorical_index_to_column(const PyCategoricalIndex& ci) {
  std::span<const IndexLabel> rows = index::index_values_slice(ci.value);
  std::vector<IndexLabel> cats;
  cats.reserve(ci.categories.size());
  for (const Scalar& c : ci.categories) cats.push_back(types::scalar_to_index_label(c));
  std::vector<std::int64_t> codes(rows.size(), -1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (types::label_is_missing(rows[i])) continue;
    for (std::size_t k = 0; k < cats.size(); ++k) {
      if (types::label_eq(rows[i], cats[k])) {
        codes[i] = static_cast<std::int64_t>(k);
        break;
      }
    }
  }
  try {
    frame::Series s = categorical_series_from_codes(std::string_view(), std::move(codes), ci.categories, ci.ordered);
    return columnar::column_clone(s.values);
  } catch (const qv::Error& e) {
    raise_engine_error(e);
  }
}

Column datetime_index_to_column(const index::Index& typed) {
  return nanos_to_time_column(time_nanos_from_values(index::index_datetime_ns_values(typed)),
                              DType::datetime64(index::index_tz(typed)));
}

Column timedelta_index_to_column(const index::Index& typed) {
  std::span<const IndexLabel> labels = index::index_values_slice(typed);
  std::vector<std::int64_t> ns(labels.size(), types::kNaT);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].is(IndexLabelKind::Timedelta64)) ns[i] = labels[i].as_timedelta_ns();
  }
  return nanos_to_time_column(time_nanos_from_values(std::move(ns)), DType(DTypeKind::Timedelta64));
}

Column plain_index_to_column(const index::Index& idx) {
  std::span<const IndexLabel> labels = index::index_values_slice(idx);
  std::vector<Scalar> values;
  values.reserve(labels.size());
  for (const IndexLabel& l : labels) values.push_back(label_scalar(l));
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    raise_column_error(e);
  }
}

bool type_name_is(nb::handle obj, const char* name) {
  nb::object tname = nb::steal(PyType_GetName(Py_TYPE(obj.ptr())));
  if (!tname.is_valid()) {
    PyErr_Clear();
    return false;
  }
  const char* s = PyUnicode_AsUTF8(tname.ptr());
  if (!s) {
    PyErr_Clear();
    return false;
  }
  return std::strcmp(s, name) == 0;
}

}  // namespace

std::optional<std::vector<IndexLabel>> index_object_labels(nb::handle obj) {
  auto copied = [](const index::Index& ix) {
    std::span<const IndexLabel> labels = index::index_values_slice(ix);
    return std::optional<std::vector<IndexLabel>>(std::in_place, labels.begin(), labels.end());
  };
  // Typed classes first: their labels live in their own typed index.
  {
    std::optional<SharedRef<PyDatetimeIndex>> hold;
    if (const auto* di = try_borrow<PyDatetimeIndex>(obj, hold)) return copied(di->typed);
  }
  {
    std::optional<SharedRef<PyTimedeltaIndex>> hold;
    if (const auto* ti = try_borrow<PyTimedeltaIndex>(obj, hold)) return copied(ti->typed);
  }
  {
    std::optional<SharedRef<PyCategoricalIndex>> hold;
    if (const auto* ci = try_borrow<PyCategoricalIndex>(obj, hold)) return copied(ci->value);
  }
  {
    std::optional<SharedRef<PyPeriodIndex>> hold;
    if (const auto* pi = try_borrow<PyPeriodIndex>(obj, hold)) return copied(pi->value);
  }
  if (is_typed_index_object(obj)) return std::nullopt;
  std::optional<SharedRef<PyIndex>> hold;
  if (const auto* ix = try_borrow<PyIndex>(obj, hold)) return copied(ix->value);
  return std::nullopt;
}

std::vector<std::int64_t> py_range_to_int64_values(nb::handle range) {
  // Every item lies between the first and the last, so checking those two reads them all.
  const Py_ssize_t n = PyObject_Length(range.ptr());
  if (n < 0) throw nb::python_error();
  std::vector<std::int64_t> out;
  if (n == 0) return out;
  auto item_i64 = [&](Py_ssize_t i) {
    nb::object item = nb::steal(PySequence_GetItem(range.ptr(), i));
    if (!item.is_valid()) throw nb::python_error();
    const long long v = PyLong_AsLongLong(item.ptr());
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    return static_cast<std::int64_t>(v);
  };
  const std::int64_t first = item_i64(0);
  item_i64(n - 1);
  // Wrapping arithmetic: the step may exceed the int64 range, the items do not.
  const std::uint64_t step = n > 1 ? static_cast<std::uint64_t>(item_i64(1)) - static_cast<std::uint64_t>(first) : 0;
  out.resize(static_cast<std::size_t>(n));
  std::uint64_t v = static_cast<std::uint64_t>(first);
  for (Py_ssize_t i = 0; i < n; ++i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(v);
    v += step;
  }
  return out;
}

std::optional<Column> py_to_engine_column(nb::handle obj) {
  {
    std::optional<SharedRef<PyExtensionArray>> hold;
    if (const auto* ea = try_borrow<PyExtensionArray>(obj, hold)) return columnar::column_clone(ea->value.values);
  }
  {
    std::optional<SharedRef<PyCategoricalIndex>> hold;
    if (const auto* ci = try_borrow<PyCategoricalIndex>(obj, hold)) return categorical_index_to_column(*ci);
  }
  {
    std::optional<SharedRef<PyCategorical>> hold;
    if (const auto* c = try_borrow<PyCategorical>(obj, hold)) return columnar::column_clone(c->value.values);
  }
  {
    std::optional<SharedRef<PyDatetimeIndex>> hold;
    if (const auto* di = try_borrow<PyDatetimeIndex>(obj, hold)) return datetime_index_to_column(di->typed);
  }
  {
    std::optional<SharedRef<PyTimedeltaIndex>> hold;
    if (const auto* ti = try_borrow<PyTimedeltaIndex>(obj, hold)) return timedelta_index_to_column(ti->typed);
  }
  if (!is_typed_index_object(obj)) {
    std::optional<SharedRef<PyIndex>> hold;
    if (const auto* ix = try_borrow<PyIndex>(obj, hold)) return plain_index_to_column(ix->value);
  }
  if (Py_TYPE(obj.ptr()) == &PyRange_Type) return columnar::column_from_i64_values(py_range_to_int64_values(obj));
  if (type_name_is(obj, "ndarray")) return numpy_array_to_column(obj);
  return std::nullopt;
}

Column array_item_to_column(nb::handle item) {
  if (std::optional<Column> col = py_to_engine_column(item)) return std::move(*col);
  raise_value_error("DataFrame data format not recognized");
}

std::optional<Column> numpy_scalar_list_to_column(nb::handle list) {
  if (!PyList_Check(list.ptr())) return std::nullopt;
  const Py_ssize_t start_len = PyList_GET_SIZE(list.ptr());
  if (start_len == 0) return std::nullopt;
  bool any_signed = false, any_unsigned = false;
  for (Py_ssize_t i = 0; i < start_len && i < PyList_GET_SIZE(list.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), i));
    nb::object module = nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(item.ptr())), "__module__"));
    if (!module.is_valid()) throw nb::python_error();
    const char* m = PyUnicode_Check(module.ptr()) ? PyUnicode_AsUTF8(module.ptr()) : nullptr;
    if (!m) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (std::strcmp(m, "numpy") != 0) return std::nullopt;
    nb::object dtype = nb::steal(PyObject_GetAttrString(item.ptr(), "dtype"));
    if (!dtype.is_valid()) throw nb::python_error();
    nb::object name = nb::steal(PyObject_GetAttrString(dtype.ptr(), "name"));
    if (!name.is_valid()) throw nb::python_error();
    if (types::parse_narrow_dtype_name(py_text(name, "name")).status == 2) return std::nullopt;
    nb::object kind = nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind"));
    if (!kind.is_valid()) throw nb::python_error();
    const std::string k = py_text(kind, "kind");
    if (k == "i") any_signed = true;
    if (k == "u") any_unsigned = true;
  }
  if (any_signed && any_unsigned) return std::nullopt;
  nb::object array = nb::module_::import_("numpy").attr("array")(nb::borrow(list));
  nb::object name = nb::steal(PyObject_GetAttrString(array.attr("dtype").ptr(), "name"));
  if (!name.is_valid()) throw nb::python_error();
  if (types::parse_narrow_dtype_name(py_text(name, "name")).status == 2) return std::nullopt;
  return py_to_engine_column(array);
}

}  // namespace qv::py
