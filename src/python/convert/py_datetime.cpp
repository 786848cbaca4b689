// The datetime C interface is a per-file static capsule pointer: only this file imports it.
#include "python/convert/py_datetime.h"

#include <Python.h>
#include <datetime.h>

#include <limits>

#include "types/calendar.h"

namespace qv::py {

namespace {

void ensure_api() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw nb::python_error();
  }
}

}  // namespace

bool is_datetime(nb::handle o) {
  ensure_api();
  return PyDateTime_Check(o.ptr());
}
bool is_date(nb::handle o) {
  ensure_api();
  return PyDate_Check(o.ptr());
}
bool is_time(nb::handle o) {
  ensure_api();
  return PyTime_Check(o.ptr());
}
bool is_timedelta(nb::handle o) {
  ensure_api();
  return PyDelta_Check(o.ptr());
}
bool is_tzinfo(nb::handle o) {
  ensure_api();
  return PyTZInfo_Check(o.ptr());
}

bool is_fixed_timezone(nb::handle o) {
  ensure_api();
  return Py_IS_TYPE(o.ptr(), Py_TYPE(PyDateTime_TimeZone_UTC));
}

DateTimeFields datetime_fields(nb::handle dt) {
  ensure_api();
  PyObject* p = dt.ptr();
  DateTimeFields f;
  f.year = PyDateTime_GET_YEAR(p);
  f.month = PyDateTime_GET_MONTH(p);
  f.day = PyDateTime_GET_DAY(p);
  f.hour = PyDateTime_DATE_GET_HOUR(p);
  f.minute = PyDateTime_DATE_GET_MINUTE(p);
  f.second = PyDateTime_DATE_GET_SECOND(p);
  f.microsecond = PyDateTime_DATE_GET_MICROSECOND(p);
  f.fold = PyDateTime_DATE_GET_FOLD(p);
  f.tzinfo = nb::handle(PyDateTime_DATE_GET_TZINFO(p));
  return f;
}

DateTimeFields date_fields(nb::handle d) {
  ensure_api();
  PyObject* p = d.ptr();
  DateTimeFields f;
  f.year = PyDateTime_GET_YEAR(p);
  f.month = PyDateTime_GET_MONTH(p);
  f.day = PyDateTime_GET_DAY(p);
  return f;
}

DateTimeFields time_fields(nb::handle t) {
  ensure_api();
  PyObject* p = t.ptr();
  DateTimeFields f;
  f.hour = PyDateTime_TIME_GET_HOUR(p);
  f.minute = PyDateTime_TIME_GET_MINUTE(p);
  f.second = PyDateTime_TIME_GET_SECOND(p);
  f.microsecond = PyDateTime_TIME_GET_MICROSECOND(p);
  f.fold = PyDateTime_TIME_GET_FOLD(p);
  f.tzinfo = nb::handle(PyDateTime_TIME_GET_TZINFO(p));
  return f;
}

TimedeltaFields timedelta_fields(nb::handle td) {
  ensure_api();
  PyObject* p = td.ptr();
  return {PyDateTime_DELTA_GET_DAYS(p), PyDateTime_DELTA_GET_SECONDS(p),
          PyDateTime_DELTA_GET_MICROSECONDS(p)};
}

// Sums run in 128 bits: a partial product may leave the 64-bit range while the total does not
// (the first seconds of 1677-09-21, durations within a second of the limit).
namespace {
std::optional<std::int64_t> fit_i64(__int128 v) {
  if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(v);
}
}  // namespace

std::optional<std::int64_t> wall_fields_to_ns(const DateTimeFields& f) {
  const std::int64_t days = types::days_from_civil(f.year, static_cast<std::uint32_t>(f.month),
                                                   static_cast<std::uint32_t>(f.day));
  const std::int64_t secs = std::int64_t{f.hour} * 3600 + std::int64_t{f.minute} * 60 + f.second;
  return fit_i64(static_cast<__int128>(days) * 86400000000000LL + static_cast<__int128>(secs) * 1000000000LL +
                 static_cast<__int128>(f.microsecond) * 1000);
}

nb::object make_datetime(const DateTimeFields& f, nb::handle tzinfo) {
  ensure_api();
  PyObject* tz = tzinfo.is_valid() ? tzinfo.ptr() : Py_None;
  PyObject* r = PyDateTimeAPI->DateTime_FromDateAndTimeAndFold(
      f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond, tz, f.fold,
      PyDateTimeAPI->DateTimeType);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object make_date(int year, int month, int day) {
  ensure_api();
  PyObject* r = PyDate_FromDate(year, month, day);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object make_time(int hour, int minute, int second, int microsecond, nb::handle tzinfo) {
  ensure_api();
  PyObject* tz = tzinfo.is_valid() ? tzinfo.ptr() : Py_None;
  PyObject* r = PyDateTimeAPI->Time_FromTime(hour, minute, second, microsecond, tz,
                                             PyDateTimeAPI->TimeType);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object make_timedelta(int days, int seconds, int microseconds) {
  ensure_api();
  PyObject* r = PyDelta_FromDSU(days, seconds, microseconds);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object make_fixed_timezone(int offset_seconds) {
  nb::object delta = make_timedelta(0, offset_seconds, 0);
  PyObject* r = PyTimeZone_FromOffset(delta.ptr());
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::handle datetime_type() {
  ensure_api();
  return nb::handle(reinterpret_cast<PyObject*>(PyDateTimeAPI->DateTimeType));
}

nb::object utc_timezone() {
  ensure_api();
  return nb::borrow(PyDateTime_TimeZone_UTC);
}

}  // namespace qv::py
