// Datetime values from Python: prepared datetime items into columns, timestamp parts and
// fields, Timestamp.replace, period texts and tolerance elements.
#include "python/convert/datetime_values.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/frame_error.h"
#include "index/index_errors.h"
#include "index/index_views.h"
#include "index/period_index_ops.h"
#include "index/period_ordinals.h"
#include "python/module/objects.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_scalar.h"
#include "python/args/tz_args.h"
#include "python/convert/py_str.h"
#include "types/calendar.h"
#include "types/scalar_parse.h"
#include "types/timedelta_text.h"
#include "types/zone.h"

namespace qv::py {

namespace {

using types::kNaT;

// datetime.datetime(*fields) through Python, so its own range errors are the ones raised.
nb::object python_datetime(std::initializer_list<std::int64_t> fields) {
  nb::object args = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(fields.size())));
  if (!args.is_valid()) throw nb::python_error();
  Py_ssize_t i = 0;
  for (const std::int64_t v : fields) {
    PyObject* item = PyLong_FromLongLong(v);
    if (!item) throw nb::python_error();
    PyTuple_SET_ITEM(args.ptr(), i++, item);
  }
  nb::object dt = nb::steal(PyObject_Call(datetime_type().ptr(), args.ptr(), nullptr));
  if (!dt.is_valid()) throw nb::python_error();
  return dt;
}

[[noreturn]] void raise_nanosecond_range() { raise_value_error("nanosecond must be in 0..999"); }

// What Timestamp(dt) holds for a datetime: its zone and its instant (UTC when aware).
TimestampParts timestamp_of_datetime(nb::handle dt) {
  TimestampParts out;
  out.kind = TimestampParts::Kind::Value;
  out.zone = tzinfo_zone_name(dt);
  out.ns = datetime_to_epoch_ns(dt);
  return out;
}

// A Period converted to another frequency, taking its start.
types::PeriodValue period_asfreq_value(types::PeriodValue period, std::string_view freq, std::string_view how) {
  index::PeriodIndex one;
  one.periods.push_back(period);
  one.freq = period.freq;
  try {
    index::PeriodIndex out = index::period_index_asfreq(one, freq, how);
    QV_CHECK(out.periods.size() == 1, "one period converted");
    return out.periods[0];
  } catch (const index::IndexEngineError& e) {
    raise_value_error(e.text().empty() ? e.message() : e.text());
  } catch (const qv::Error& e) {
    raise_value_error(e.message());
  }
}

}  // namespace

PyDatetimeItem py_datetime_item(nb::handle dt) {
  DatetimeItemReader reader;
  return reader.read(dt);
}

PyDatetimeItem DatetimeItemReader::read(nb::handle dt) {
  const DateTimeFields f = datetime_fields(dt);
  const bool naive = !f.tzinfo.is_valid() || f.tzinfo.is_none();
  if (naive) {
    const std::optional<std::int64_t> wall = wall_fields_to_ns(f);
    if (!wall) raise_timestamp_out_of_bounds(dt);
    return PyDatetimeItem::naive(*wall);
  }
  if (!tzinfo_.is_valid() || !tzinfo_.is(f.tzinfo)) {
    tzinfo_ = nb::borrow(f.tzinfo);
    zone_ = tzinfo_own_zone_name(f.tzinfo);
    offset_.reset();
    if (is_fixed_timezone(f.tzinfo)) {
      nb::object delta = nb::borrow(dt).attr("utcoffset")();
      if (is_timedelta(delta)) offset_ = py_timedelta_to_ns(delta);
    }
  }
  if (zone_ && offset_) {
    const std::optional<std::int64_t> wall = wall_fields_to_ns(f);
    std::int64_t utc = 0;
    if (!wall || __builtin_sub_overflow(*wall, *offset_, &utc)) raise_timestamp_out_of_bounds(dt);
    return PyDatetimeItem::aware(*zone_, utc);
  }
  std::optional<std::string> zone = zone_ ? zone_ : tzinfo_zone_name(dt);
  const std::int64_t ns = datetime_to_epoch_ns(dt);
  // A tzinfo whose utcoffset() is None leaves the value naive.
  if (!zone) return PyDatetimeItem::naive(ns);
  return PyDatetimeItem::aware(std::move(*zone), ns);
}

columnar::Column py_datetimes_to_column(std::span<const PyDatetimeItem> items, bool utc, bool coerce) {
  using Kind = PyDatetimeItem::Kind;
  std::optional<std::string> zone;
  if (utc) {
    zone = "UTC";
  } else {
    for (const PyDatetimeItem& item : items) {
      if (item.kind == Kind::Missing) continue;
      if (item.kind == Kind::Aware) zone = item.zone;
      break;
    }
  }
  const bool naive_ok = utc || !zone;
  const std::size_t n = items.size();
  std::vector<std::int64_t> values(n, kNaT);
  for (std::size_t i = 0; i < n; ++i) {
    const PyDatetimeItem& item = items[i];
    switch (item.kind) {
      case Kind::Missing: break;
      case Kind::Aware:
        // Without utc the zone is the first value's; a naive first value leaves none.
        if (utc || (zone && item.zone == *zone)) {
          values[i] = item.ns;
        } else if (!coerce) {
          raise_value_error(fmt::format(
              "Tz-aware datetime.datetime cannot be converted to datetime64 unless utc=True, at position {}", i));
        }
        break;
      case Kind::Naive:
        if (naive_ok) {
          values[i] = item.ns;
        } else if (!coerce) {
          raise_value_error(fmt::format("Cannot mix tz-aware with tz-naive values, at position {}", i));
        }
        break;
    }
  }
  columnar::WordVec words(columnar::word_count_for(n), 0);
  bool all_valid = true;
  for (std::size_t i = 0; i < n; ++i) {
    const bool valid = values[i] != kNaT;
    all_valid &= valid;
    words[i >> 6] |= static_cast<std::uint64_t>(valid) << (i & 63);
  }
  columnar::ValidityMask validity =
      all_valid ? columnar::validity_new_all_valid(n) : columnar::validity_from_words(std::move(words), n);
  try {
    columnar::Column col = columnar::column_from_datetime_vec_with_validity(std::move(values), std::move(validity));
    if (zone) return columnar::column_with_dtype(col, types::DType::datetime64(std::move(zone)));
    return col;
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

nb::python_error datetime_error_to_pyerr(const qv::Error& e) {
  const auto* fe = dynamic_cast<const frame::FrameError*>(&e);
  if (fe == nullptr || fe->kind() != frame::FrameError::Kind::CompatibilityRejected) {
    const std::string text = frame::frame_error_display(e);
    PyErr_SetString(PyExc_ValueError, text.c_str());
    return nb::python_error();
  }
  const std::string& text = fe->text();
  struct Rule {
    std::string_view prefix;
    int target;  // 0 TypeError, 1 DateParseError, 2 OutOfBoundsDatetime
  };
  static constexpr Rule kRules[] = {
      {"dtype bool cannot be converted", 0},
      {"Unknown datetime string format, unable to parse: ", 1},
      {"month must be in 1..12: ", 1},
      {"day is out of range for month: ", 1},
      {"hour must be in 0..23: ", 1},
      {"minute must be in 0..59: ", 1},
      {"second must be in 0..59: ", 1},
      {"cannot convert input ", 2},
  };
  nb::handle cls = PyExc_ValueError;
  for (const Rule& r : kRules) {
    if (!text.starts_with(r.prefix)) continue;
    cls = r.target == 0 ? nb::handle(PyExc_TypeError)
                        : exception_class(r.target == 1 ? ExcClass::DateParseError : ExcClass::OutOfBoundsDatetime);
    break;
  }
  PyErr_SetString(cls.ptr(), text.c_str());
  return nb::python_error();
}

TimestampParts py_timestamp_parts(nb::handle obj) {
  TimestampParts out;
  if (is_instance_of(obj, ClassId::NaTType)) {
    out.kind = TimestampParts::Kind::NaT;
    return out;
  }
  if (const PyTimestamp* ts = downcast<PyTimestamp>(obj)) {
    auto ref = borrow_shared(*ts);
    if (ref->value == kNaT) {
      out.kind = TimestampParts::Kind::NaT;
      return out;
    }
    out.kind = TimestampParts::Kind::Value;
    out.zone = ref->zone;
    out.ns = ref->value;
    return out;
  }
  if (is_datetime(obj)) return timestamp_of_datetime(obj);
  return out;
}

std::int64_t timestamp_from_fields(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                   std::int64_t minute, std::int64_t second, std::int64_t microsecond,
                                   std::uint64_t nanosecond) {
  if (nanosecond >= 1000) raise_nanosecond_range();
  nb::object dt = python_datetime({year, month, day, hour, minute, second, microsecond});
  const std::int64_t wall = datetime_to_epoch_ns(dt);
  std::int64_t out = 0;
  if (__builtin_add_overflow(wall, static_cast<std::int64_t>(nanosecond), &out)) {
    raise_py(ExcClass::OutOfBoundsDatetime, "Out of bounds nanosecond timestamp: " + py_str_text(dt));
  }
  return out;
}

PyTimestamp timestamp_replace(const PyTimestamp& value, const TimestampFieldOverrides& fields,
                              nb::handle extra_kwargs) {
  std::optional<std::string> zone = value.zone;
  if (extra_kwargs.is_valid() && !extra_kwargs.is_none()) {
    // Items first: str() of a zone object runs Python code that could change the dict.
    nb::object items = nb::steal(PyMapping_Items(extra_kwargs.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
      nb::handle pair(PyList_GET_ITEM(items.ptr(), i));
      nb::handle key(PyTuple_GET_ITEM(pair.ptr(), 0));
      nb::handle val(PyTuple_GET_ITEM(pair.ptr(), 1));
      if (!PyUnicode_Check(key.ptr())) {
        raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(key.ptr())->tp_name));
      }
      const std::string name = py_str_text(key);
      if (name == "fold") continue;
      if (name == "tzinfo") {
        if (val.is_none()) zone.reset();
        else zone = py_to_tz_name(val);
        continue;
      }
      raise_type_error(fmt::format("replace() got an unexpected keyword argument '{}'", name));
    }
  }
  if (value.value == kNaT) {
    PyTimestamp same;
    same.zone = value.zone;
    same.value = value.value;
    same.unit = value.unit;
    return same;
  }
  std::int64_t wall_now = value.value;
  if (value.zone) {
    try {
      wall_now = types::utc_to_wall_clock(*value.zone, value.value);
    } catch (const qv::Error& e) {
      throw tz_error_to_pyerr(e);
    }
  }
  const types::DaySplit split = types::split_day(wall_now);
  const types::CivilDate date = types::civil_from_days(split.days);
  const std::int64_t tod = split.nanos_of_day;
  nb::object dt = python_datetime({
      fields.year.value_or(date.year),
      fields.month.value_or(date.month),
      fields.day.value_or(date.day),
      fields.hour.value_or(tod / types::kNanosPerHour),
      fields.minute.value_or(tod / types::kNanosPerMinute % 60),
      fields.second.value_or(tod / types::kNanosPerSecond % 60),
      fields.microsecond.value_or(tod / 1000 % 1000000),
  });
  std::int64_t nanosecond = types::floor_mod(value.value, 1000);
  if (fields.nanosecond) {
    if (*fields.nanosecond < 0 || *fields.nanosecond >= 1000) raise_nanosecond_range();
    nanosecond = *fields.nanosecond;
  }
  std::int64_t wall = 0;
  if (__builtin_add_overflow(datetime_to_epoch_ns(dt), nanosecond, &wall)) {
    raise_py(ExcClass::OutOfBoundsDatetime, "Out of bounds nanosecond timestamp: " + py_str_text(dt));
  }
  PyTimestamp out;
  out.unit = value.unit;
  if (!zone) {
    out.value = wall;
    return out;
  }
  try {
    out.value = types::tz_localize_default(*zone, wall);
  } catch (const qv::Error& e) {
    throw tz_error_to_pyerr(e);
  }
  out.zone = std::move(zone);
  return out;
}

types::PeriodValue period_from_text(std::string_view text, std::optional<std::string_view> freq) {
  const std::optional<types::PeriodValue> parsed = types::try_parse_period_text(text);
  // The period-text error of a text that does not read, raised as ValueError.
  auto raise_text_error = [&]() -> void {
    try {
      (void)types::parse_period_text(text);
    } catch (const qv::Error& e) {
      raise_value_error(e.message());
    }
    raise_value_error(fmt::format("could not parse period text '{}'", text));
  };
  if (parsed) {
    if (!freq) return *parsed;
    const std::optional<types::PeriodFreq> target = index::parse_period_freq(*freq);
    // A quarter text reads with the December anchor; the requested anchor relabels it.
    if (target && parsed->freq.kind == types::PeriodFreqKind::Quarterly && parsed->freq.anchor == 12 &&
        target->kind == types::PeriodFreqKind::Quarterly) {
      return types::PeriodValue{parsed->ordinal, *target};
    }
    return period_asfreq_value(*parsed, *freq, "start");
  }
  if (!freq) raise_text_error();
  const std::optional<types::PeriodFreq> target = index::parse_period_freq(*freq);
  if (!target) raise_value_error(fmt::format("unsupported frequency '{}'", *freq));
  const std::optional<types::ZonedInstant> instant = types::parse_datetime_zone_text(text);
  if (!instant) raise_text_error();
  try {
    return index::period_of_datetime_ns(instant->ns, *target);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

double tolerance_element_f64(nb::handle obj) {
  if (const std::optional<std::int64_t> d = extract_timedelta_ns(obj)) return static_cast<double>(*d);
  if (PyUnicode_Check(obj.ptr())) {
    const std::string text = py_str_text(obj);
    const types::TimedeltaParse parsed = types::try_parse_timedelta_text(text);
    if (!parsed.ok()) raise_value_error(types::timedelta_error_display(parsed.to_error()));
    return static_cast<double>(parsed.ns);
  }
  const double x = PyFloat_AsDouble(obj.ptr());
  if (x == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return x;
}

}  // namespace qv::py
