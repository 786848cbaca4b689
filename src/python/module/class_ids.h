// The module's native classes, one id each; the catalogue builds one type object per id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::py {

enum class ClassId : std::uint8_t {
  // core
  Series, DataFrame, Index, RangeIndex, MultiIndex, DatetimeIndex, TimedeltaIndex, PeriodIndex,
  CategoricalIndex, IntervalIndex, LinkedIndex, LinkedRangeIndex, LinkedDatetimeIndex,
  LinkedTimedeltaIndex, Flags,
  // indexing
  SeriesLoc, SeriesILoc, SeriesAt, SeriesIAt, DataFrameLoc, DataFrameILoc, DataFrameAt,
  DataFrameIAt, IndexSliceType,
  // scalar
  Timestamp, Timedelta, Components, Period, Interval, DateOffset, NAType, NaTType,
  // dtype
  BooleanDtype, Int8Dtype, Int16Dtype, Int32Dtype, Int64Dtype, UInt8Dtype, UInt16Dtype,
  UInt32Dtype, UInt64Dtype, Float32Dtype, Float64Dtype, StringDtype, CategoricalDtype,
  DatetimeTZDtype, PeriodDtype, IntervalDtype, SparseDtype, ArrowDtype,
  // array
  Categorical, ExtensionArray, BooleanArray, IntegerArray, FloatingArray, StringArray,
  DatetimeArray, TimedeltaArray, PeriodArray, IntervalArray, NumpyExtensionArray,
  // accessor
  SeriesStringMethods, IndexStringMethods, IndexStrMethod, DatetimeProperties, PeriodProperties,
  PeriodPropertiesMethod, CategoricalAccessor, ListAccessor, StructAccessor, SparseAccessor,
  PlotAccessor, PlotResult,
  // grouping, window
  DataFrameGroupBy, SeriesGroupBy, Grouper, PrettyDict, Rolling, Window, Expanding,
  ExponentialMovingWindow, GroupbyWindow, GroupbyWindowMethod, Resampler,
  // io, display
  TextFileReader, ExcelFile, ExcelWriter, HDFStore, Styler,
  // options
  OptionContext, OptionsWrapper,
};

inline constexpr std::size_t kClassCount = static_cast<std::size_t>(ClassId::OptionsWrapper) + 1;
static_assert(kClassCount == 91, "the catalogue has 91 classes");

// The Python name of a class ("Index" for the owner-linked index classes too).
std::string_view class_python_name(ClassId id);

}  // namespace qv::py
