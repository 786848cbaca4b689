#include <cstdint>
// Python values to engine scalars.
#include "python/convert/to_scalar.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/py_datetime.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

constexpr std::int64_t kDayNs = 86400000000000LL;

// An object whose item() keeps answering objects that need unwrapping again (at worst itself)

Scalar float_scalar(double x) { return std::isnan(x) ? Scalar::null(NullKind::NaN) : Scalar::float64(x); }

// Every test but the item() unwrapping, in order; none when no test takes the object.
// Errors of a test that matched (text encoding, out-of-range datetimes) are raised.
std::optional<Scalar> scalar_without_item(nb::handle obj) {
  PyObject* p = obj.ptr();
  if (PyFloat_Check(p)) return float_scalar(PyFloat_AS_DOUBLE(p));
  if (PyUnicode_CheckExact(p)) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(p, &n);
    if (!s) throw nb::python_error();
    return Scalar::utf8(std::string(s, static_cast<std::size_t>(n)));
  }
  if (PyBool_Check(p)) return Scalar::boolean(p == Py_True);
  if (PyLong_CheckExact(p)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(p, &overflow);
    if (overflow == 0 && !(v == -1 && PyErr_Occurred())) return Scalar::int64(v);
    PyErr_Clear();
  }
  if (p == Py_None) return Scalar::null(NullKind::Null);
  if (is_instance_of(obj, ClassId::NAType)) return Scalar::null(NullKind::Null);
  if (is_instance_of(obj, ClassId::NaTType)) return Scalar::null(NullKind::NaT);
  if (auto ns = try_read_shared<PyTimestamp>(obj, [](const PyTimestamp& t) { return t.value; })) {
    return Scalar::datetime64(*ns);
  }
  if (auto ns = try_read_shared<PyTimedelta>(obj, [](const PyTimedelta& t) { return t.value; })) {
    return Scalar::timedelta64(*ns);
  }
  if (auto iv = try_read_shared<PyInterval>(obj, [](const PyInterval& v) { return interval_to_scalar(v); })) {
    return Scalar::interval(*iv);
  }
  // Foreign scalars recognised by their type name (one read of __name__).
  if (auto name = try_type_name(obj)) {
    if (*name == "Timedelta" || *name == "Timestamp") {
      if (auto v = try_int64_attr(obj, "value")) {
        return *name == "Timedelta" ? Scalar::timedelta64(*v) : Scalar::datetime64(*v);
      }
    } else if (*name == "datetime64") {
      auto ns = numpy_datetime_like_to_ns(obj, "datetime64[ns]");
      return ns ? Scalar::datetime64(*ns) : Scalar::null(NullKind::NaT);
    } else if (*name == "timedelta64") {
      auto ns = numpy_datetime_like_to_ns(obj, "timedelta64[ns]");
      return ns ? Scalar::timedelta64(*ns) : Scalar::null(NullKind::NaT);
    }
  }
  if (is_datetime(obj)) return Scalar::datetime64(datetime_to_epoch_ns(obj));
  if (is_timedelta(obj)) return Scalar::timedelta64(py_timedelta_to_ns(obj));
  if (auto pv = try_read_shared<PyPeriod>(obj, [](const PyPeriod& v) { return types::PeriodValue{v.ordinal, v.freq}; })) {
    return Scalar::period(*pv);
  }
  if (auto b = try_numpy_bool(obj)) return Scalar::boolean(*b);
  if (auto v = try_index_int64(obj)) return Scalar::int64(*v);
  if (auto x = try_float(obj)) return float_scalar(*x);
  if (auto s = try_utf8(obj)) return Scalar::utf8(std::move(*s));
  return std::nullopt;
}

std::string two(int v) { return fmt::format("{:02}", v); }

}  // namespace

namespace {

// The tests with item() unwrapping; `last` is left holding the object the TypeError names.
std::optional<Scalar> scalar_with_item(nb::handle obj, nb::object& last) {
  last = nb::borrow(obj);
  for (int round = 0;; ++round) {
    if (auto s = scalar_without_item(last)) return s;
    if (round >= kMaxItemRounds) return std::nullopt;
    nb::object next = try_call_item(last);
    if (!next.is_valid()) return std::nullopt;
    last = std::move(next);
  }
}

}  // namespace

std::optional<Scalar> py_to_engine_scalar_or_none(nb::handle obj) {
  nb::object last;
  return scalar_with_item(obj, last);
}

Scalar py_to_engine_scalar(nb::handle obj) {
  nb::object last;
  if (auto s = scalar_with_item(obj, last)) return std::move(*s);
  raise_type_error(fmt::format("Cannot convert {} to Scalar", py_type_name(last)));
}

namespace {

constexpr std::size_t kMaxListNesting = 128;

Scalar cell_value(nb::handle obj, std::vector<PyObject*>& open_lists) {
  PyObject* p = obj.ptr();
  if (PyList_Check(p)) {
    for (PyObject* l : open_lists) {
      if (l == p) raise_value_error("cyclic list cells are not supported");
    }
    if (open_lists.size() >= kMaxListNesting) {
      raise_value_error(fmt::format("list cell nesting exceeds {} levels", kMaxListNesting));
    }
    // A snapshot of strong references: converting an item can run code that edits the list.
    nb::object snap = nb::steal(PyList_GetSlice(p, 0, PyList_GET_SIZE(p)));
    if (!snap.is_valid()) throw nb::python_error();
    open_lists.push_back(p);
    std::vector<Scalar> items;
    const Py_ssize_t n = PyList_GET_SIZE(snap.ptr());
    items.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      items.push_back(cell_value(PyList_GET_ITEM(snap.ptr(), i), open_lists));
    }
    open_lists.pop_back();
    return Scalar::object(types::ObjectValue::list(std::move(items)));
  }
  if (PyBytes_Check(p)) {
    return Scalar::object(types::ObjectValue::bytes(
        std::string(PyBytes_AS_STRING(p), static_cast<std::size_t>(PyBytes_GET_SIZE(p)))));
  }
  // Floats and the exact built-in scalars are never arrays: skip the name probe for them.
  const bool plain = PyFloat_Check(p) || PyLong_CheckExact(p) || PyUnicode_CheckExact(p) || PyBool_Check(p);
  if (!plain) {
    if (auto name = try_type_name(obj); name && *name == "ndarray") return py_object_scalar(obj);
  }
  // An int beyond 64 bits would become a rounded float: the cell keeps the int itself.
  if (PyLong_CheckExact(p)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(p, &overflow);
    if (overflow != 0) return py_object_scalar(obj);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  }
  try {
    if (auto s = py_to_engine_scalar_or_none(obj)) return std::move(*s);
  } catch (nb::python_error&) {
    // Values the scalar conversion rejects (out-of-range datetimes, bad texts) are kept whole.
  }
  return py_object_scalar(obj);
}

}  // namespace

Scalar py_to_cell_value(nb::handle obj) {
  std::vector<PyObject*> open_lists;
  return cell_value(obj, open_lists);
}

std::int64_t datetime_to_epoch_ns(nb::handle dt) {
  const DateTimeFields f = datetime_fields(dt);
  const std::optional<std::int64_t> wall = wall_fields_to_ns(f);
  if (!wall) raise_timestamp_out_of_bounds(dt);
  if (!f.tzinfo.is_valid() || f.tzinfo.is_none()) return *wall;
  nb::object offset = nb::borrow(dt).attr("utcoffset")();
  if (!is_timedelta(offset)) return *wall;
  const std::int64_t off = py_timedelta_to_ns(offset);
  std::int64_t out = 0;
  if (__builtin_sub_overflow(*wall, off, &out)) raise_timestamp_out_of_bounds(dt);
  return out;
}

std::int64_t py_timedelta_to_ns(nb::handle td) {
  const TimedeltaFields f = timedelta_fields(td);
  // In 128 bits: near the negative limit the seconds alone overflow while the total fits.
  const __int128 total = (static_cast<__int128>(f.days) * 86400 + f.seconds) * 1000000000 +
                         static_cast<__int128>(f.microseconds) * 1000;
  if (total < INT64_MIN || total > INT64_MAX) raise_timedelta_out_of_bounds(td);
  return static_cast<std::int64_t>(total);
}

std::optional<std::int64_t> numpy_datetime_like_to_ns(nb::handle obj, const char* unit) {
  // As a one-element array: the array path refuses what the cast to nanoseconds would wrap.
  nb::object array = nb::module_::import_("numpy").attr("asarray")(obj).attr("reshape")(1);
  const std::vector<std::int64_t> ns = datetimelike_array_to_nanos(array, unit).nanos;
  if (ns.size() != 1 || ns[0] == types::kNaT) return std::nullopt;
  return ns[0];
}

types::IntervalValue interval_to_scalar(const PyInterval& iv) {
  types::IntervalClosed closed = types::IntervalClosed::Right;
  if (iv.closed == "left") closed = types::IntervalClosed::Left;
  else if (iv.closed == "both") closed = types::IntervalClosed::Both;
  else if (iv.closed == "neither") closed = types::IntervalClosed::Neither;
  auto whole = [](double x) { return std::isfinite(x) && x == std::trunc(x); };
  const bool int_sub = iv.integer_ends && whole(iv.left) && whole(iv.right);
  return types::IntervalValue{iv.left, iv.right, closed,
                              int_sub ? types::IntervalSubtype::Int64 : types::IntervalSubtype::Float64};
}

void raise_timestamp_out_of_bounds(nb::handle dt) {
  const DateTimeFields f = datetime_fields(dt);
  raise_py(ExcClass::OutOfBoundsDatetime,
           fmt::format("Out of bounds nanosecond timestamp: {}-{}-{} {}:{}:{}", f.year, two(f.month),
                       two(f.day), two(f.hour), two(f.minute), two(f.second)));
}

void raise_timedelta_out_of_bounds(nb::handle td) {
  std::string text = "the timedelta";
  if (PyObject* s = PyObject_Str(td.ptr())) {
    nb::object owned = nb::steal(s);
    if (auto t = try_utf8(owned)) text = std::move(*t);
  } else {
    PyErr_Clear();
  }
  raise_py(ExcClass::OutOfBoundsTimedelta, fmt::format("Cannot cast {} to unit='ns' without overflow.", text));
}

bool py_item_to_weight(nb::handle iterator, std::optional<double>& weight) {
  PyObject* item = PyIter_Next(iterator.ptr());
  if (!item) {
    if (PyErr_Occurred()) throw nb::python_error();
    return false;
  }
  nb::object owned = nb::steal(item);
  const Scalar s = py_to_engine_scalar(owned);
  weight.reset();
  if (s.is_missing()) return true;
  switch (s.tag()) {
    case ScalarTag::Bool: weight = s.as_bool() ? 1.0 : 0.0; break;
    case ScalarTag::Int64: weight = static_cast<double>(s.as_int64()); break;
    case ScalarTag::Float64: weight = s.as_f64(); break;
    default: break;
  }
  return true;
}

std::vector<std::optional<double>> py_weights(nb::handle iterable) {
  nb::object it = nb::steal(PyObject_GetIter(iterable.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<std::optional<double>> out;
  std::optional<double> w;
  while (py_item_to_weight(it, w)) out.push_back(w);
  return out;
}

std::optional<Scalar> naive_datetime_or_date_scalar(nb::handle h) {
  // A naive datetime reads as its wall clock, a plain date as its midnight: what the
  // Timestamp constructor makes of either.
  if (is_datetime(h)) {
    const DateTimeFields f = datetime_fields(h);
    if (f.tzinfo.is_valid() && !f.tzinfo.is_none()) return std::nullopt;
    return Scalar::datetime64(datetime_to_epoch_ns(h));
  }
  if (!is_date(h)) return std::nullopt;
  const DateTimeFields f = date_fields(h);
  const auto ns = wall_fields_to_ns(f);
  if (!ns) {
    raise_py(ExcClass::OutOfBoundsDatetime, fmt::format("Out of bounds nanosecond timestamp: {}-{}-{} 00:00:00",
                                                        f.year, two(f.month), two(f.day)));
  }
  return Scalar::datetime64(*ns);
}

std::vector<Scalar> object_dates_to_datetimes(std::span<const Scalar> values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Object) && v.as_object().kind() == types::ObjectValue::Kind::Host) {
      if (nb::handle h = py_object_of(v.as_object()); h.is_valid()) {
        if (std::optional<Scalar> s = naive_datetime_or_date_scalar(h)) {
          out.push_back(std::move(*s));
          continue;
        }
      }
    }
    out.push_back(v);
  }
  return out;
}

std::string py_type_name(nb::handle obj) {
  // Not try_type_name: that probe clears the error this must hand on.
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), "__name__");
  if (!name) throw nb::python_error();
  return py_str_text(nb::steal(name));
}

std::vector<Scalar> py_iter_to_scalars(nb::handle iterable, std::size_t max_items) {
  nb::object it = nb::steal(PyObject_GetIter(iterable.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<Scalar> out;
  while (out.size() < max_items) {
    nb::object item = nb::steal(PyIter_Next(it.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      break;
    }
    out.push_back(py_to_engine_scalar(item));
  }
  return out;
}

}  // namespace qv::py
