// Per-class getters, instance tests and small helpers shared by many Python methods: taking
// engine values out of arguments, calling Python with freshly wrapped values, and building
// small Python results.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "python/module/class_ids.h"
#include "python/module/type_objects.h"

namespace qv::py {

namespace nb = nanobind;

// ---- class getters: the process-wide class object (built at first request; a failed build
// is reported as unraisable and becomes a panic naming the class) ----
inline nb::handle class_object(ClassId id) { return type_object(id); }

inline nb::handle timestamp_type_object() { return type_object(ClassId::Timestamp); }
inline nb::handle series_type_object() { return type_object(ClassId::Series); }
inline nb::handle dataframe_type_object() { return type_object(ClassId::DataFrame); }
inline nb::handle rolling_type_object() { return type_object(ClassId::Rolling); }
inline nb::handle styler_type_object() { return type_object(ClassId::Styler); }
inline nb::handle expanding_type_object() { return type_object(ClassId::Expanding); }
inline nb::handle exponential_moving_window_type_object() {
  return type_object(ClassId::ExponentialMovingWindow);
}
inline nb::handle dataframe_groupby_type_object() {
  return type_object(ClassId::DataFrameGroupBy);
}
inline nb::handle series_groupby_type_object() { return type_object(ClassId::SeriesGroupBy); }
inline nb::handle resampler_type_object() { return type_object(ClassId::Resampler); }
inline nb::handle period_dtype_type_object() { return type_object(ClassId::PeriodDtype); }
inline nb::handle categorical_dtype_type_object() {
  return type_object(ClassId::CategoricalDtype);
}
inline nb::handle datetime_tz_dtype_type_object() {
  return type_object(ClassId::DatetimeTZDtype);
}
inline nb::handle interval_dtype_type_object() { return type_object(ClassId::IntervalDtype); }
inline nb::handle extension_array_type_object() {
  return type_object(ClassId::ExtensionArray);
}
inline nb::handle integer_array_type_object() { return type_object(ClassId::IntegerArray); }
inline nb::handle timedelta_array_type_object() {
  return type_object(ClassId::TimedeltaArray);
}
inline nb::handle period_array_type_object() { return type_object(ClassId::PeriodArray); }
inline nb::handle interval_array_type_object() { return type_object(ClassId::IntervalArray); }
inline nb::handle numpy_extension_array_type_object() {
  return type_object(ClassId::NumpyExtensionArray);
}
inline nb::handle floating_array_type_object() { return type_object(ClassId::FloatingArray); }
inline nb::handle boolean_array_type_object() { return type_object(ClassId::BooleanArray); }
inline nb::handle string_array_type_object() { return type_object(ClassId::StringArray); }
inline nb::handle datetime_array_type_object() { return type_object(ClassId::DatetimeArray); }
inline nb::handle categorical_type_object() { return type_object(ClassId::Categorical); }
inline nb::handle date_offset_type_object() { return type_object(ClassId::DateOffset); }
inline nb::handle excel_file_type_object() { return type_object(ClassId::ExcelFile); }
inline nb::handle excel_writer_type_object() { return type_object(ClassId::ExcelWriter); }
inline nb::handle flags_type_object() { return type_object(ClassId::Flags); }
inline nb::handle hdf_store_type_object() { return type_object(ClassId::HDFStore); }
inline nb::handle plot_accessor_type_object() { return type_object(ClassId::PlotAccessor); }

// ---- instance tests: the class or a subclass of it (identity first, then the subclass test;
// no __instancecheck__ hook) ----
inline bool is_interval_instance(nb::handle obj) { return is_instance_of(obj, ClassId::Interval); }
inline bool is_dataframe_instance(nb::handle obj) {
  return is_instance_of(obj, ClassId::DataFrame);
}
inline bool is_timedelta_instance(nb::handle obj) {
  return is_instance_of(obj, ClassId::Timedelta);
}
inline bool is_timestamp_instance(nb::handle obj) {
  return is_instance_of(obj, ClassId::Timestamp);
}
// True when item `pos` of the list is a Series or a DataFrame (or a subclass). `pos` must be
// below the list's length (a panic otherwise).
bool is_series_or_dataframe_at(nb::handle list, std::size_t pos);

// ---- engine values out of Python arguments ----
// A copy of the wrapped DataFrame (TypeError when not a DataFrame, RuntimeError when
// mutably borrowed).
frame::DataFrame extract_dataframe_clone(nb::handle obj);
// An engine Index from an Index-like object or from Python labels.
index::Index extract_any_index(nb::handle obj);
// Integer positions from a numpy int64/int32 array or a sequence of integers; a boolean
// mask is refused with TypeError "a boolean mask is not positions".
std::vector<std::int64_t> ndarray_int_positions(nb::handle obj);

// ---- calling Python with new wrapper objects ----
nb::object call_with_new_index(index::Index value, nb::handle callable);
nb::object call_with_new_series(frame::Series value, nb::handle callable);
nb::object call_method_with_new_dataframe(frame::DataFrame value, nb::handle target,
                                          const char* method);

// ---- small Python results ----
nb::object numpy_int64_scalar(std::int64_t value);
nb::object dataframe_pair_to_tuple(frame::DataFrame first, frame::DataFrame second);
nb::object series_pair_to_tuple(frame::Series first, frame::Series second);
// A numpy bool array owning its memory; each byte is 0 or 1.
nb::object numpy_bool_array(std::vector<std::uint8_t> bytes);

}  // namespace qv::py
