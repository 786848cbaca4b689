#include "python/args/tz_args.h"

#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "python/module/objects.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_scalar.h"
#include "python/convert/py_str.h"

namespace qv::py {

namespace {

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

std::optional<std::string_view> utf8_of(nb::handle str) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(str.ptr(), &n);
  if (!s) return std::nullopt;
  return std::string_view(s, static_cast<std::size_t>(n));
}

// The attribute's text when it exists, is a str and names a zone; every failure passes.
std::optional<std::string> zone_attribute(nb::handle tzinfo, const char* name) {
  PyObject* v = PyObject_GetAttrString(tzinfo.ptr(), name);
  if (!v) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object value = nb::steal(v);
  if (!PyUnicode_Check(value.ptr())) return std::nullopt;
  const std::optional<std::string_view> text = utf8_of(value);
  if (!text) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (!types::zone_spec_of_text(*text)) return std::nullopt;
  return types::canonical_zone_name(*text);
}

bool is_numpy_type_named(nb::handle obj, const char* type_name) {
  const std::optional<std::string> module = try_type_module(obj);
  if (!module || *module != "numpy") return false;
  const std::optional<std::string> name = try_type_name(obj);
  return name && *name == type_name;
}

}  // namespace

std::string py_to_tz_name(nb::handle tz) {
  std::string text;
  if (PyUnicode_Check(tz.ptr())) {
    const std::optional<std::string_view> s = utf8_of(tz);
    if (!s) throw nb::python_error();
    text.assign(*s);
  } else {
    text = py_str_text(tz);
  }
  try {
    return types::canonical_zone_name(text);
  } catch (const qv::Error& e) {
    throw tz_error_to_pyerr(e);
  }
}

std::optional<std::string> tzinfo_own_zone_name(nb::handle tzinfo) {
  if (auto name = zone_attribute(tzinfo, "key")) return name;
  if (auto name = zone_attribute(tzinfo, "zone")) return name;
  const std::string text = py_str_text(tzinfo);
  if (types::zone_spec_of_text(text)) return types::canonical_zone_name(text);
  return std::nullopt;
}

std::optional<std::string> tzinfo_zone_name(nb::handle dt) {
  const DateTimeFields f = datetime_fields(dt);
  if (!f.tzinfo.is_valid() || f.tzinfo.is_none()) return std::nullopt;
  if (auto name = tzinfo_own_zone_name(f.tzinfo)) return name;
  nb::object offset = nb::borrow(dt).attr("utcoffset")();
  if (!is_timedelta(offset)) return std::nullopt;
  const std::int64_t ns = py_timedelta_to_ns(offset);
  // Less than a second west is still written "+": seconds are dropped, not rounded.
  const bool negative = ns <= -1000000000LL;
  const std::uint64_t mag = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  const std::uint64_t s = mag / 1000000000ULL;
  const std::string offset_text = fmt::format("{}{:02}:{:02}", negative ? '-' : '+', s / 3600, (s / 60) % 60);
  if (!types::zone_spec_of_text(offset_text)) return std::nullopt;
  return types::canonical_zone_name(offset_text);
}

std::optional<std::string> infer_tz_of_values(nb::handle data) {
  if (!data.is_valid() || !(PyList_Check(data.ptr()) || PyTuple_Check(data.ptr()))) return std::nullopt;
  // A snapshot: str() and utcoffset() of a zone could change a list while it is read.
  nb::object items = nb::steal(PySequence_Tuple(data.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::optional<std::string> kept;
  const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item(PyTuple_GET_ITEM(items.ptr(), i));
    if (item.is_none() || is_instance_of(item, ClassId::NaTType)) continue;
    std::optional<std::string> zone;
    if (const PyTimestamp* ts = downcast<PyTimestamp>(item)) {
      auto ref = borrow_shared(*ts);
      if (ref->value == kNaT) continue;
      zone = ref->zone;
    } else if (is_datetime(item)) {
      zone = tzinfo_zone_name(item);
    }
    // A naive value, or one that is no datetime at all, leaves the values without one zone.
    if (!zone) return std::nullopt;
    if (!kept) kept = std::move(zone);
    else if (*kept != *zone) return std::nullopt;
  }
  return kept;
}

frame::Series series_tz_of_values(frame::Series series, nb::handle data) {
  // The dtype first: only a naive datetime column can gain a zone, so other data is never
  // walked (the conversion that built the column already read its values once).
  const types::DType& dtype = series.values.dtype();
  if (dtype.kind() != types::DTypeKind::Datetime64 || dtype.tz().has_value()) return series;
  const std::optional<std::string> zone = infer_tz_of_values(data);
  if (!zone) return series;
  try {
    // The stored values are UTC instants already; only the dtype gains the zone.
    columnar::Column zoned = columnar::column_with_dtype(series.values, types::DType::datetime64(*zone));
    return frame::series_from_parts(series.name, std::move(series.index), std::move(zoned));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

TzLocalizeOptions tz_localize_options(nb::handle ambiguous, nb::handle nonexistent) {
  TzLocalizeOptions out;
  if (ambiguous.is_valid() && !ambiguous.is_none()) {
    if (Py_IS_TYPE(ambiguous.ptr(), &PyBool_Type)) {
      // True picks the first (daylight-time) instant of a repeated wall time.
      out.ambiguous = ambiguous.ptr() == Py_True ? types::AmbiguousPolicy::Earliest
                                                  : types::AmbiguousPolicy::Latest;
    } else if (PyUnicode_Check(ambiguous.ptr())) {
      const std::optional<std::string_view> text = utf8_of(ambiguous);
      if (!text) throw nb::python_error();
      if (*text == "infer") out.ambiguous = types::AmbiguousPolicy::Infer;
      else if (*text == "NaT") out.ambiguous = types::AmbiguousPolicy::NaT;
    } else {
      std::vector<std::uint8_t> flags;
      nb::object it = nb::steal(PyObject_GetIter(ambiguous.ptr()));
      if (!it.is_valid()) throw nb::python_error();
      while (PyObject* item = PyIter_Next(it.ptr())) {
        nb::object owned = nb::steal(item);
        // numpy boolean arrays iterate as numpy bools: read those as booleans too.
        const std::optional<bool> flag = try_numpy_bool(owned);
        if (!flag) {
          raise_type_error(fmt::format("'{}' object cannot be converted to 'PyBool'",
                                       Py_TYPE(owned.ptr())->tp_name));
        }
        flags.push_back(*flag ? 1 : 0);
      }
      if (PyErr_Occurred()) throw nb::python_error();
      out.ambiguous_per_value = std::move(flags);
    }
  }
  if (nonexistent.is_valid() && !nonexistent.is_none()) {
    using Kind = types::NonexistentPolicy::Kind;
    if (PyUnicode_Check(nonexistent.ptr())) {
      const std::optional<std::string_view> text = utf8_of(nonexistent);
      if (!text) throw nb::python_error();
      if (*text == "raise") return out;
      if (*text == "NaT") { out.nonexistent.kind = Kind::NaT; return out; }
      if (*text == "shift_forward") { out.nonexistent.kind = Kind::ShiftForward; return out; }
      if (*text == "shift_backward") { out.nonexistent.kind = Kind::ShiftBackward; return out; }
    }
    const std::optional<std::int64_t> d = extract_timedelta_ns(nonexistent);
    if (!d || *d == kNaT) {
      raise_value_error(
          "The nonexistent argument must be one of 'raise', 'NaT', 'shift_forward', "
          "'shift_backward' or a timedelta object");
    }
    out.nonexistent.kind = Kind::Shift;
    out.nonexistent.delta_ns = *d;
  }
  return out;
}

std::optional<std::int64_t> extract_timedelta_ns(nb::handle obj) {
  if (const PyTimedelta* td = downcast<PyTimedelta>(obj)) {
    auto ref = borrow_shared(*td);
    return ref->value;
  }
  if (is_instance_of(obj, ClassId::NaTType)) return kNaT;
  if (is_timedelta(obj)) return py_timedelta_to_ns(obj);
  if (is_numpy_type_named(obj, "timedelta64")) {
    return numpy_datetime_like_to_ns(obj, "timedelta64[ns]").value_or(kNaT);
  }
  return std::nullopt;
}

}  // namespace qv::py
