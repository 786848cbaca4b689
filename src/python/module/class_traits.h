// Which class owns each native value type: new_object and downcast find the type object
// through these. Included at the end of objects.h.
#pragma once

#include "python/module/class_ids.h"
#include "python/module/class_values.h"

namespace qv::py {

template <class T>
struct ClassOf;

#define QV_CLASS_OF(Type, Id)                      \
  template <>                                      \
  struct ClassOf<Type> {                           \
    static constexpr ClassId id = ClassId::Id;     \
  }

// ---- core ----
QV_CLASS_OF(PySeries, Series);
QV_CLASS_OF(PyDataFrame, DataFrame);
QV_CLASS_OF(PyIndex, Index);
QV_CLASS_OF(PyRangeIndex, RangeIndex);
QV_CLASS_OF(PyMultiIndex, MultiIndex);
QV_CLASS_OF(PyDatetimeIndex, DatetimeIndex);
QV_CLASS_OF(PyTimedeltaIndex, TimedeltaIndex);
QV_CLASS_OF(PyPeriodIndex, PeriodIndex);
QV_CLASS_OF(PyCategoricalIndex, CategoricalIndex);
QV_CLASS_OF(PyIntervalIndex, IntervalIndex);
QV_CLASS_OF(PyLinkedIndex, LinkedIndex);
QV_CLASS_OF(PyLinkedRangeIndex, LinkedRangeIndex);
QV_CLASS_OF(PyLinkedDatetimeIndex, LinkedDatetimeIndex);
QV_CLASS_OF(PyLinkedTimedeltaIndex, LinkedTimedeltaIndex);
QV_CLASS_OF(PyFlags, Flags);
QV_CLASS_OF(PyExpanding, Expanding);
QV_CLASS_OF(PyRolling, Rolling);
QV_CLASS_OF(PyWindow, Window);
QV_CLASS_OF(PyExponentialMovingWindow, ExponentialMovingWindow);
QV_CLASS_OF(PyResampler, Resampler);
QV_CLASS_OF(PyIndexSlice, IndexSliceType);

// ---- scalars ----
QV_CLASS_OF(PyTimestamp, Timestamp);
QV_CLASS_OF(PyTimedelta, Timedelta);
QV_CLASS_OF(PyComponents, Components);
QV_CLASS_OF(PyPeriod, Period);
QV_CLASS_OF(PyInterval, Interval);
QV_CLASS_OF(PyDateOffset, DateOffset);
QV_CLASS_OF(PyNAType, NAType);
QV_CLASS_OF(PyNaTType, NaTType);

// ---- dtypes ----
QV_CLASS_OF(PyStringDtype, StringDtype);
QV_CLASS_OF(PyCategoricalDtype, CategoricalDtype);
QV_CLASS_OF(PyDatetimeTZDtype, DatetimeTZDtype);
QV_CLASS_OF(PyPeriodDtype, PeriodDtype);
QV_CLASS_OF(PyIntervalDtype, IntervalDtype);
QV_CLASS_OF(PySparseDtype, SparseDtype);
QV_CLASS_OF(PyArrowDtype, ArrowDtype);

// ---- arrays and accessors ----
QV_CLASS_OF(PyCategorical, Categorical);
QV_CLASS_OF(PyExtensionArray, ExtensionArray);
QV_CLASS_OF(PyIndexStringMethods, IndexStringMethods);
QV_CLASS_OF(PyIndexStrMethod, IndexStrMethod);
QV_CLASS_OF(PyPeriodPropertiesMethod, PeriodPropertiesMethod);
QV_CLASS_OF(PyPlotResult, PlotResult);
QV_CLASS_OF(PyGroupbyWindowMethod, GroupbyWindowMethod);
QV_CLASS_OF(PyStyler, Styler);
QV_CLASS_OF(PyExcelWriter, ExcelWriter);
QV_CLASS_OF(PyTextFileReader, TextFileReader);
QV_CLASS_OF(PyExcelFile, ExcelFile);
QV_CLASS_OF(PyDataFrameGroupBy, DataFrameGroupBy);
QV_CLASS_OF(PySeriesGroupBy, SeriesGroupBy);
QV_CLASS_OF(PyGrouper, Grouper);
QV_CLASS_OF(PyGroupedWindow, GroupbyWindow);

#undef QV_CLASS_OF

// The value templates carry their class in their parameter.
template <ClassId Id>
struct ClassOf<SeriesIndexer<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<FrameIndexer<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<EmptyDtype<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<ArrayOf<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<SeriesAccessor<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<SeriesOrFrame<Id>> {
  static constexpr ClassId id = Id;
};
template <ClassId Id>
struct ClassOf<PendingState<Id>> {
  static constexpr ClassId id = Id;
};

// The option classes are specialised in options.h, next to their values.

// A new, empty PrettyDict (a dict subclass; it owns no native value).
nb::object new_pretty_dict();

}  // namespace qv::py
