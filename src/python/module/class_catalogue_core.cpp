// Builders of the core classes (Series, DataFrame, the index classes, Flags), the indexer
// classes and _IndexSlice. Each builder is where its class's methods, properties and slots
// are defined.
#include <fmt/format.h>

#include "python/frame/frame_class.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/index/index_members.h"
#include "python/module/class_catalogue.h"
#include "python/indexing/indexer_slots.h"
#include "python/missing/na_mask_methods.h"
#include "python/module/owner_slots.h"
#include "types/error.h"

namespace qv::py::catalogue {

namespace {

// Item access by position goes through the class's subscript with a Python integer, so a
// class with a subscript also passes the interpreter's sequence check.
PyObject* item_via_subscript(PyObject* self, Py_ssize_t i) {
  nb::object key = nb::steal(PyLong_FromSsize_t(i));
  if (!key.is_valid()) return nullptr;
  return PyObject_GetItem(self, key.ptr());
}

int assign_item_via_subscript(PyObject* self, Py_ssize_t i, PyObject* value) {
  nb::object key = nb::steal(PyLong_FromSsize_t(i));
  if (!key.is_valid()) return -1;
  return value ? PyObject_SetItem(self, key.ptr(), value) : PyObject_DelItem(self, key.ptr());
}

}  // namespace

nb::handle finish_class(nb::handle type, bool subclassable) {
  auto* t = reinterpret_cast<PyTypeObject*>(type.ptr());
  if (PyMappingMethods* mp = t->tp_as_mapping; mp && t->tp_as_sequence) {
    PySequenceMethods* sq = t->tp_as_sequence;
    if (mp->mp_subscript && !sq->sq_item) sq->sq_item = &item_via_subscript;
    if (mp->mp_ass_subscript && !sq->sq_ass_item) sq->sq_ass_item = &assign_item_via_subscript;
  }
  // nanobind's own refusal comes later and with its own words; without the flag the
  // interpreter refuses the subclass in type() itself.
  if (!subclassable) t->tp_flags &= ~Py_TPFLAGS_BASETYPE;
  PyObject* dict = t->tp_dict;
  // The interpreter wraps nanobind's own tp_init and tp_new slots (a slot wrapper and a
  // builtin bound to the type); a constructor the builder defined is a function instead.
  PyObject* init_fn = PyDict_GetItemString(dict, "__init__");
  bool has_init = init_fn != nullptr && !Py_IS_TYPE(init_fn, &PyWrapperDescr_Type);
  PyObject* new_fn = PyDict_GetItemString(dict, "__new__");
  bool has_new = new_fn != nullptr && !(PyCFunction_Check(new_fn) &&
                                         PyCFunction_GET_SELF(new_fn) == type.ptr());
  if (!has_init && !has_new) {
    // No constructor: calling the class raises TypeError ("cannot create ... instances").
    // Native code still allocates through nanobind, which never calls tp_new.
    if (new_fn && PyDict_DelItemString(dict, "__new__") != 0) throw nb::python_error();
    t->tp_new = nullptr;
    t->tp_vectorcall = nullptr;
    t->tp_flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  }
  PyType_Modified(t);
  return type;
}

namespace {

nb::handle build_series() {
  auto cls = start_class<PySeries>(
      ClassId::Series, true, false,
      QV_SIGNATURE_DOC("Series(data=None, index=None, dtype=None, name=None, copy=None)"));
  define_series_construction(cls);
  define_series_numpy(cls);
  define_series_attributes(cls);
  define_series_values(cls);
  define_series_methods(cls);
  define_series_pickle(cls);
  define_series_operators(cls);
  define_series_logical(cls);
  define_series_compare(cls);
  define_series_ufunc_clip(cls);
  define_series_combine(cls);
  define_series_setitem(cls);
  define_series_read(cls);
  define_series_text(cls);
  define_series_html_info(cls);
  define_series_outputs(cls);
  define_series_writers_a(cls);
  define_series_writers_b(cls);
  define_series_plotting(cls);
  define_series_between(cls);
  define_series_reductions(cls);
  define_series_cumulative(cls);
  define_series_describe(cls);
  define_series_corr_rank(cls);
  define_series_truth_counts(cls);
  define_series_na_masks(cls);
  define_series_time_axis(cls);
  return finish_class(cls, false);
}

nb::handle build_data_frame() {
  // The only class with an instance dictionary; nanobind makes it a collected type whose
  // traverse and clear visit that dictionary only.
  nb::class_<PyDataFrame> cls(
      class_scope(true), "DataFrame",
      QV_SIGNATURE_DOC("DataFrame(data=None, index=None, columns=None, dtype=None)"),
      nb::is_final(), nb::dynamic_attr());
  define_frame_construction(cls);
  define_frame_records(cls);
  define_frame_axes(cls);
  define_frame_columns(cls);
  define_frame_dtypes(cls);
  define_frame_numpy(cls);
  define_frame_operators(cls);
  define_frame_logical(cls);
  define_frame_compare(cls);
  define_frame_ufunc_clip(cls);
  define_frame_combine(cls);
  define_frame_round(cls);
  define_frame_shape(cls);
  define_frame_method_bodies(cls);
  define_frame_plotting(cls);
  define_frame_text(cls);
  define_frame_html_info(cls);
  define_frame_writers_a(cls);
  define_frame_writers_b(cls);
  define_frame_outputs(cls);
  define_frame_reductions(cls);
  define_frame_moments(cls);
  define_frame_cumulative(cls);
  define_frame_describe(cls);
  define_frame_corr_rank(cls);
  define_frame_truth_counts(cls);
  define_frame_na_masks(cls);
  define_frame_merge(cls);
  define_frame_join(cls);
  define_frame_windows(cls);
  define_frame_pivot_table(cls);
  define_frame_pivot_melt(cls);
  define_frame_stacking(cls);
  define_frame_apply(cls);
  return finish_class(cls, false);
}

nb::handle build_index() {
  auto cls = start_class<PyIndex>(
      ClassId::Index, true, true,
      QV_SIGNATURE_DOC(
          "Index(data=None, dtype=None, copy=False, name=None, tupleize_cols=True)"));
  define_index_reading(cls);
  define_index_set_members(cls);
  return finish_class(cls, true);
}

nb::handle build_range_index() {
  auto cls = start_class<PyRangeIndex, PyIndex>(
      ClassId::RangeIndex, true, true,
      QV_SIGNATURE_DOC("RangeIndex(start=None, stop=None, step=None, name=None)"));
  return finish_class(cls, true);
}

nb::handle build_multi_index() {
  auto cls = start_class<PyMultiIndex, PyIndex>(ClassId::MultiIndex, false, false);
  define_multiindex_reading(cls);
  return finish_class(cls, false);
}

nb::handle build_datetime_index() {
  auto cls = start_class<PyDatetimeIndex, PyIndex>(
      ClassId::DatetimeIndex, false, true,
      QV_SIGNATURE_DOC("DatetimeIndex(data=None, freq=None, tz=None, name=None)"));
  return finish_class(cls, true);
}

nb::handle build_timedelta_index() {
  auto cls = start_class<PyTimedeltaIndex, PyIndex>(
      ClassId::TimedeltaIndex, false, true,
      QV_SIGNATURE_DOC("TimedeltaIndex(data=None, unit=None, freq=None, name=None)"));
  return finish_class(cls, true);
}

nb::handle build_period_index() {
  auto cls = start_class<PyPeriodIndex, PyIndex>(
      ClassId::PeriodIndex, false, false,
      QV_SIGNATURE_DOC("PeriodIndex(data=None, freq=None, name=None)"));
  return finish_class(cls, false);
}

nb::handle build_categorical_index() {
  auto cls = start_class<PyCategoricalIndex, PyIndex>(
      ClassId::CategoricalIndex, false, false,
      QV_SIGNATURE_DOC("CategoricalIndex(data=None, categories=None, ordered=None, name=None)"));
  return finish_class(cls, false);
}

nb::handle build_interval_index() {
  auto cls = start_class<PyIntervalIndex, PyIndex>(
      ClassId::IntervalIndex, false, false,
      QV_SIGNATURE_DOC("IntervalIndex(data=None, name=None)"));
  return finish_class(cls, false);
}

// The owner-linked classes: the type of `.index` / `.columns` objects. They bear their
// base's name in the "quorvin" scope and are added to no module. The owner reference is
// visited by the collector: a frame keeping its own `.index` object in its instance
// dictionary is a cycle.
template <class T, class Base>
nb::handle build_linked_index(ClassId id) {
  type_object(class_id_of<Base>);
  nb::class_<T, Base> cls(class_scope(true), class_python_name(id).data(), nb::is_final(),
                          nb::type_slots(owner_slots<T>()));
  define_linked_index_members(cls);
  return finish_class(cls, false);
}

nb::handle build_flags() {
  auto cls = start_class<PyFlags>(
      ClassId::Flags, true, false,
      QV_SIGNATURE_DOC("Flags(obj=None, *, allows_duplicate_labels=True)"));
  define_flags_members(cls);
  return finish_class(cls, false);
}

// An indexer holds its owner: a frame keeping `df.loc` in its instance dictionary is a cycle.
template <class T>
nb::handle build_indexer(ClassId id) {
  nb::class_<T> cls(class_scope(false), class_python_name(id).data(), nb::is_final(),
                    nb::type_slots(indexer_slots<T>()));
  if constexpr (std::is_same_v<T, PyDataFrameILoc>) cls.attr("__doc__") = "Helper indexer classes for PyDataFrame.";
  return finish_class(cls, false);
}

nb::handle build_index_slice() {
  auto cls =
      start_class<PyIndexSlice>(ClassId::IndexSliceType, false, false,
                                QV_SIGNATURE_DOC("_IndexSlice()"));
  // Only a key builder: any constructor argument is refused, and the key comes back as given.
  cls.def(nb::init<>());
  cls.def("__getitem__", [](const PyIndexSlice&, nb::handle key) { return nb::borrow(key); });
  return finish_class(cls, false);
}

}  // namespace

nb::handle build_core_class(ClassId id) {
  switch (id) {
    case ClassId::Series: return build_series();
    case ClassId::DataFrame: return build_data_frame();
    case ClassId::Index: return build_index();
    case ClassId::RangeIndex: return build_range_index();
    case ClassId::MultiIndex: return build_multi_index();
    case ClassId::DatetimeIndex: return build_datetime_index();
    case ClassId::TimedeltaIndex: return build_timedelta_index();
    case ClassId::PeriodIndex: return build_period_index();
    case ClassId::CategoricalIndex: return build_categorical_index();
    case ClassId::IntervalIndex: return build_interval_index();
    case ClassId::LinkedIndex: return build_linked_index<PyLinkedIndex, PyIndex>(id);
    case ClassId::LinkedRangeIndex:
      return build_linked_index<PyLinkedRangeIndex, PyRangeIndex>(id);
    case ClassId::LinkedDatetimeIndex:
      return build_linked_index<PyLinkedDatetimeIndex, PyDatetimeIndex>(id);
    case ClassId::LinkedTimedeltaIndex:
      return build_linked_index<PyLinkedTimedeltaIndex, PyTimedeltaIndex>(id);
    case ClassId::Flags: return build_flags();
    case ClassId::SeriesLoc: return build_indexer<PySeriesLoc>(id);
    case ClassId::SeriesILoc: return build_indexer<PySeriesILoc>(id);
    case ClassId::SeriesAt: return build_indexer<PySeriesAt>(id);
    case ClassId::SeriesIAt: return build_indexer<PySeriesIAt>(id);
    case ClassId::DataFrameLoc: return build_indexer<PyDataFrameLoc>(id);
    case ClassId::DataFrameILoc: return build_indexer<PyDataFrameILoc>(id);
    case ClassId::DataFrameAt: return build_indexer<PyDataFrameAt>(id);
    case ClassId::DataFrameIAt: return build_indexer<PyDataFrameIAt>(id);
    case ClassId::IndexSliceType: return build_index_slice();
    default: break;
  }
  QV_PANIC(fmt::format("`{}` is not a core class", class_python_name(id)));
}

}  // namespace qv::py::catalogue
