// Index and data arguments of the constructors: plain-index borrows, declared dtypes and
// categories, `index=` arguments, the range span a built row index keeps, and the renaming
// of an owner's axis through its owner-linked index object.
#include <Python.h>

#include <fmt/format.h>

#include "frame/model/row_ops.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "python/module/class_traits.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_label.h"

namespace qv::py {

using index::Index;
using index::LabelName;
using index::RangeSpan;
using types::IndexLabel;

namespace {

bool is_typed_index(nb::handle obj) {
  return is_instance_of(obj, ClassId::MultiIndex) || is_instance_of(obj, ClassId::PeriodIndex) ||
         is_instance_of(obj, ClassId::DatetimeIndex) || is_instance_of(obj, ClassId::TimedeltaIndex) ||
         is_instance_of(obj, ClassId::CategoricalIndex);
}

// A shared borrow taken without raising; none when obj is no T or is busy.
template <class T>
std::optional<SharedRef<T>> quiet_shared(nb::handle obj) {
  T* v = downcast<T>(obj);
  if (!v || !v->borrow_flag.try_shared()) return std::nullopt;
  return std::optional<SharedRef<T>>(std::in_place, *v);
}

std::optional<RangeSpan> py_range_span(nb::handle r) {
  auto read = [&](const char* name) -> std::optional<std::int64_t> {
    nb::object v = nb::steal(PyObject_GetAttrString(r.ptr(), name));
    if (!v.is_valid()) {
      PyErr_Clear();
      return std::nullopt;
    }
    const long long x = PyLong_AsLongLong(v.ptr());
    if (x == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return x;
  };
  auto start = read("start"), stop = read("stop"), step = read("step");
  if (!start || !stop || !step) return std::nullopt;
  return RangeSpan{*start, *stop, *step};
}

std::optional<RangeSpan> own_row_span(nb::handle obj) {
  if (auto s = quiet_shared<PySeries>(obj)) return (*s)->value.index.range_span();
  if (auto f = quiet_shared<PyDataFrame>(obj)) return (*f)->value.index.range_span();
  return std::nullopt;
}

bool is_series_or_frame(nb::handle obj) {
  return is_instance_of(obj, ClassId::Series) || is_instance_of(obj, ClassId::DataFrame);
}

}  // namespace

SharedRef<PyIndex> extract_plain_index(nb::handle obj) {
  if (is_typed_index(obj)) raise_type_error("a typed index is not a plain Index here");
  return extract_shared<PyIndex>(obj);
}

index::DtypeHint plain_index_tag(nb::handle obj) {
  if (is_typed_index(obj)) return index::DtypeHint::None;
  if (auto ix = quiet_shared<PyIndex>(obj)) return (*ix)->value.dtype_hint();
  return index::DtypeHint::None;
}

std::optional<index::IndexCategories> categorical_index_categories(nb::handle obj) {
  auto ci = quiet_shared<PyCategoricalIndex>(obj);
  if (!ci) return std::nullopt;
  index::IndexCategories out;
  out.ordered = (*ci)->ordered;
  out.labels.reserve((*ci)->categories.size());
  for (const types::Scalar& c : (*ci)->categories) out.labels.push_back(types::scalar_to_index_label(c));
  return out;
}

Index index_arg_to_index(nb::handle index_arg) {
  if (auto di = quiet_shared<PyDatetimeIndex>(index_arg)) return (*di)->typed;
  if (!is_typed_index(index_arg)) {
    if (auto ix = quiet_shared<PyIndex>(index_arg)) return (*ix)->value;
  }
  if (std::optional<Index> arr = py_array_to_index(index_arg)) return std::move(*arr);
  return index::index_new(py_to_axis_index(index_arg, 0));
}

Index index_arg_for_data(nb::handle index_arg, std::uint64_t required_len) {
  Index built = index_arg_to_index(index_arg);
  const std::uint64_t len = index::index_len(built);
  if (len != required_len) {
    raise_value_error(
        fmt::format("Length of values ({}) does not match length of index ({})", required_len, len));
  }
  return built;
}

std::optional<RangeSpan> constructed_row_range_span(nb::handle data, nb::handle index_arg, bool for_frame,
                                                    const Index& built) {
  if (index_arg.is_valid() && !index_arg.is_none()) {
    if (auto ri = quiet_shared<PyRangeIndex>(index_arg)) return (*ri)->value.range_span();
    if (Py_TYPE(index_arg.ptr()) == &PyRange_Type) return py_range_span(index_arg);
    return std::nullopt;
  }
  if (!data.is_valid() || data.is_none()) return index::index_affine_span(built);
  if (is_series_or_frame(data)) return own_row_span(data);
  if (PyList_Check(data.ptr()) && PyList_GET_SIZE(data.ptr()) > 0) {
    bool all_series = true;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(data.ptr()) && all_series; ++i) {
      all_series = is_instance_of(PyList_GET_ITEM(data.ptr(), i), ClassId::Series);
    }
    if (all_series) return built.range_span();
  }
  if (!PyDict_Check(data.ptr())) return index::index_affine_span(built);
  if (!for_frame) return std::nullopt;
  // A snapshot of the values, so callbacks cannot change the dict under the walk.
  nb::object values = nb::steal(PyDict_Values(data.ptr()));
  if (!values.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::optional<RangeSpan>> spans;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.ptr()); ++i) {
    nb::handle v = PyList_GET_ITEM(values.ptr(), i);
    if (is_series_or_frame(v)) spans.push_back(own_row_span(v));
  }
  if (spans.empty()) return index::index_affine_span(built);
  if (!spans[0]) return std::nullopt;
  for (const auto& s : spans) {
    if (!s || !(*s == *spans[0])) return std::nullopt;
  }
  return spans[0];
}

void rename_owner_index(nb::handle owner, const std::optional<LabelName>& name, bool links_columns) {
  if (PyDataFrame* f = downcast<PyDataFrame>(owner)) {
    if (!f->borrow_flag.try_exclusive()) return;
    ExclusiveRef<PyDataFrame> ref(*f);
    if (links_columns) {
      frame::DataFrame copy = frame::frame_clone(f->value);
      copy.columns.name = name;
      f->value = std::move(copy);
      return;
    }
    try {
      f->value = frame::frame_set_row_index(f->value, frame::index_with_name(f->value.index, name));
    } catch (const qv::Error& e) {
      raise_engine_error(e);
    }
    return;
  }
  if (links_columns) return;
  if (PySeries* s = downcast<PySeries>(owner)) {
    if (!s->borrow_flag.try_exclusive()) return;
    ExclusiveRef<PySeries> ref(*s);
    try {
      frame::Series renamed = frame::series_from_parts(s->value.name, frame::index_with_name(s->value.index, name),
                                                       columnar::column_clone(s->value.values));
      renamed.categorical = s->value.categorical;
      renamed.sparse = s->value.sparse;
      s->value = std::move(renamed);
    } catch (const qv::Error& e) {
      raise_engine_error(e);
    }
  }
}

namespace {

template <class T>
bool set_linked_name(nb::handle self, const std::optional<LabelName>& name) {
  T* v = downcast<T>(self);
  if (!v) return false;
  nb::object owner;
  bool links_columns = false;
  {
    ExclusiveRef<T> ref = borrow_exclusive(*v);
    v->value = frame::index_with_name(v->value, name);
    if constexpr (requires { v->typed; }) v->typed = frame::index_with_name(v->typed, name);
    owner = v->owner;
    links_columns = v->links_columns;
  }
  rename_owner_index(owner, name, links_columns);
  return true;
}

}  // namespace

void linked_index_set_name(nb::handle self, nb::handle value) {
  std::optional<LabelName> name;
  if (!value.is_none()) name = py_to_label_name(value);
  if (set_linked_name<PyLinkedDatetimeIndex>(self, name)) return;
  if (set_linked_name<PyLinkedTimedeltaIndex>(self, name)) return;
  if (set_linked_name<PyLinkedRangeIndex>(self, name)) return;
  if (set_linked_name<PyLinkedIndex>(self, name)) return;
  raise_class_mismatch(self, ClassId::LinkedIndex);
}

}  // namespace qv::py
