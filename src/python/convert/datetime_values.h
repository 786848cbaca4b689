// Datetime-like Python values into the engine: datetime columns, timestamp parts and fields,
// Timestamp.replace, period texts, tolerance elements, and the small builders of the
// datetime-like index classes (appended labels, timedelta components, period index copies).
//
// Everything here runs with the interpreter lock held; errors are raised as Python
// exceptions (nb::python_error).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/period_index.h"
#include "python/module/class_values.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// One prepared Python datetime value: its zone already canonical, its instant in ns.
struct PyDatetimeItem {
  enum class Kind : std::uint8_t { Missing = 0, Aware = 1, Naive = 2 };
  Kind kind = Kind::Missing;
  std::string zone;     // Aware only
  std::int64_t ns = 0;  // Aware: the UTC instant; Naive: the wall clock read as UTC

  static PyDatetimeItem missing() { return {}; }
  static PyDatetimeItem aware(std::string zone, std::int64_t utc_ns) {
    return {Kind::Aware, std::move(zone), utc_ns};
  }
  static PyDatetimeItem naive(std::int64_t ns) { return {Kind::Naive, {}, ns}; }
};

// A datetime.datetime (or subclass) as an item: naive values through their fields alone (no
// Python calls), aware ones with tzinfo_zone_name and utcoffset(). Raises OutOfBoundsDatetime
// for instants beyond 64-bit nanoseconds.
PyDatetimeItem py_datetime_item(nb::handle dt);

// py_datetime_item for a loop over many values: the zone a tzinfo object names, and the
// offset of a fixed datetime.timezone, are read once while values share that object. Keep
// one reader per loop (it holds the last tzinfo alive); the lock must be held.
class DatetimeItemReader {
 public:
  PyDatetimeItem read(nb::handle dt);

 private:
  nb::object tzinfo_;                   // the tzinfo the cached facts belong to
  std::optional<std::string> zone_;     // the zone it names by itself, if any
  std::optional<std::int64_t> offset_;  // its offset, when fixed
};

// One Datetime64 column of the items under the tz-aware / tz-naive rules; `utc` makes the
// column UTC, `coerce` turns refused values into NaT. ValueError names the first refused
// position.
columnar::Column py_datetimes_to_column(std::span<const PyDatetimeItem> items, bool utc, bool coerce);

// An engine error of datetime parsing as the Python exception to raise:
// `throw datetime_error_to_pyerr(e);` (DateParseError, OutOfBoundsDatetime, TypeError or
// ValueError by the words the text starts with).
nb::python_error datetime_error_to_pyerr(const qv::Error& e);

// A NaT, Timestamp or datetime.datetime as NaT or (zone, ns); NotDatetimeLike for anything
// else. A datetime goes through the Timestamp class.
struct TimestampParts {
  enum class Kind : std::uint8_t { NotDatetimeLike = 0, NaT = 1, Value = 2 };
  Kind kind = Kind::NotDatetimeLike;
  std::optional<std::string> zone;
  std::int64_t ns = 0;
};
TimestampParts py_timestamp_parts(nb::handle obj);

// The wall-clock instant (read as UTC) of calendar fields plus a nanosecond in 0..999;
// Python's datetime range errors propagate.
std::int64_t timestamp_from_fields(std::int64_t year, std::int64_t month, std::int64_t day,
                                   std::int64_t hour, std::int64_t minute, std::int64_t second,
                                   std::int64_t microsecond, std::uint64_t nanosecond);

// Field overrides of Timestamp.replace.
struct TimestampFieldOverrides {
  std::optional<std::int64_t> year, month, day, hour, minute, second, microsecond, nanosecond;
};
// Timestamp.replace: overrides, then the extra keywords (`fold` ignored, `tzinfo` sets or
// clears the zone; an invalid handle or None means none given).
PyTimestamp timestamp_replace(const PyTimestamp& value, const TimestampFieldOverrides& fields,
                              nb::handle extra_kwargs);

// A Period from a period text, converted to `freq` when one is given.
types::PeriodValue period_from_text(std::string_view text, std::optional<std::string_view> freq);

// One element of a list-like tolerance as a number (a duration in ns, a duration text, or a
// float).
double tolerance_element_f64(nb::handle obj);

// ---- datetime-like labels and components ----

// The labels of an append whose other arguments are not all of the receiver's class:
// elements with a non-None `tz` are kept as Python objects, the rest become labels.
index::Index datetimelike_append_labels(nb::handle first, nb::handle others);

// Columns "days" … "nanoseconds" of each duration (NaT: missing in all seven).
frame::DataFrame timedelta_components_frame(std::span<const std::int64_t> values);

// The datetimes of a Series (anything else NaT) as an index carrying the Series' zone.
index::Index datetime_index_from_series(const frame::Series& series);

index::PeriodIndex period_index_with_name(const index::PeriodIndex& value, const index::LabelName& name);
index::PeriodIndex period_index_named_text(const index::PeriodIndex& value, std::string_view name);
// A new Python PeriodIndex object of the value.
nb::object new_period_index_from_value(index::PeriodIndex value);

}  // namespace qv::py
