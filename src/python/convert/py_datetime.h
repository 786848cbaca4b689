// The one place that uses the interpreter's datetime C interface: type checks, field reads and
// constructors of datetime, date, time, timedelta and tzinfo objects.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Exact-or-subclass checks; `is_date` is also true for datetimes (a datetime is a date).
bool is_datetime(nb::handle o);
bool is_date(nb::handle o);
bool is_time(nb::handle o);
bool is_timedelta(nb::handle o);
bool is_tzinfo(nb::handle o);
// Exactly datetime.timezone: a fixed offset whatever the date.
bool is_fixed_timezone(nb::handle o);

struct DateTimeFields {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, microsecond = 0;
  int fold = 0;
  nb::handle tzinfo;  // borrowed; invalid or None when naive
};

// Fields of a datetime (all), a date (time fields 0) or a time (date fields 1970-01-01).
DateTimeFields datetime_fields(nb::handle dt);
DateTimeFields date_fields(nb::handle d);
DateTimeFields time_fields(nb::handle t);

struct TimedeltaFields {
  int days = 0, seconds = 0, microseconds = 0;
};
TimedeltaFields timedelta_fields(nb::handle td);

// Nanoseconds since the epoch of the wall clock of the fields (zone ignored); none on overflow.
std::optional<std::int64_t> wall_fields_to_ns(const DateTimeFields& f);

// New objects; raise the interpreter's error (nb::python_error) on failure.
nb::object make_datetime(const DateTimeFields& f, nb::handle tzinfo = nb::handle());
nb::object make_date(int year, int month, int day);
nb::object make_time(int hour, int minute, int second, int microsecond,
                     nb::handle tzinfo = nb::handle());
nb::object make_timedelta(int days, int seconds, int microseconds);
// datetime.timezone(timedelta(seconds=offset_seconds)) and datetime.timezone.utc.
nb::object make_fixed_timezone(int offset_seconds);
nb::object utc_timezone();
// The class datetime.datetime (borrowed; the datetime module keeps it).
nb::handle datetime_type();

}  // namespace qv::py
