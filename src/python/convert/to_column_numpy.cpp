// numpy arrays read through the buffer protocol: typed copies out of a strided buffer, the
// narrow widths, time values through int64 views, and the item-wise fallbacks.
#include <Python.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/validity.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_scalar.h"
#include "python/args/tz_args.h"
#include "python/module/objects.h"

namespace qv::py {

using types::DType;
using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

namespace {

enum class ElemClass : std::uint8_t { Signed, Unsigned, Float, Bool };

template <class T>
constexpr ElemClass elem_class_of() {
  if constexpr (std::is_same_v<T, bool>) return ElemClass::Bool;
  else if constexpr (std::is_floating_point_v<T>) return ElemClass::Float;
  else if constexpr (std::is_signed_v<T>) return ElemClass::Signed;
  else return ElemClass::Unsigned;
}

// The element class of a struct-module format in native byte order; none for anything
// else ('>' / '!' prefixes, structured or multi-character formats).
std::optional<ElemClass> native_format_class(const char* fmt) {
  if (!fmt) return ElemClass::Unsigned;  // no format: plain bytes
  if (*fmt == '@' || *fmt == '=' || *fmt == '<') ++fmt;
  if (fmt[0] == '\0' || fmt[1] != '\0') return std::nullopt;
  switch (fmt[0]) {
    case 'b': case 'h': case 'i': case 'l': case 'q': case 'n': return ElemClass::Signed;
    case 'B': case 'H': case 'I': case 'L': case 'Q': case 'N': return ElemClass::Unsigned;
    case 'e': case 'f': case 'd': return ElemClass::Float;
    case '?': return ElemClass::Bool;
    default: return std::nullopt;
  }
}

struct BufferHold {
  Py_buffer view{};
  bool held = false;
  BufferHold() = default;
  BufferHold(const BufferHold&) = delete;
  BufferHold& operator=(const BufferHold&) = delete;
  ~BufferHold() {
    if (held) PyBuffer_Release(&view);
  }
};

[[noreturn]] void raise_buffer_error(std::string_view what, const char* short_name) {
  raise_py(PyExc_BufferError, fmt::format("buffer contents are {} {}", what, short_name));
}

// A one-dimensional view of T elements; errors of the export propagate.
template <class T>
void get_typed_view(nb::handle array, BufferHold& hold, const char* short_name) {
  if (PyObject_GetBuffer(array.ptr(), &hold.view, PyBUF_RECORDS_RO) != 0) throw nb::python_error();
  hold.held = true;
  const auto cls = native_format_class(hold.view.format);
  if (!cls || *cls != elem_class_of<T>() || hold.view.itemsize != static_cast<Py_ssize_t>(sizeof(T)) ||
      hold.view.ndim != 1) {
    raise_buffer_error("not compatible with", short_name);
  }
}

}  // namespace

// Copies the elements of a 1-d buffer view in logical (C) order. Unaligned or strided data
// is read element by element through memcpy, never through a misaligned pointer.
template <class T>
std::vector<T> read_numpy_values(nb::handle array, const char* short_name) {
  BufferHold hold;
  get_typed_view<T>(array, hold, short_name);
  const auto n = static_cast<std::size_t>(hold.view.shape[0]);
  const Py_ssize_t stride = hold.view.strides ? hold.view.strides[0] : static_cast<Py_ssize_t>(sizeof(T));
  const char* base = static_cast<const char*>(hold.view.buf);
  std::vector<T> out;
  out.reserve(n);
  advise_huge_pages(out.data(), n * sizeof(T));
  if (stride == static_cast<Py_ssize_t>(sizeof(T)) &&
      reinterpret_cast<std::uintptr_t>(base) % alignof(T) == 0) {
    const T* p = reinterpret_cast<const T*>(base);
    out.assign(p, p + n);
    return out;
  }
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(&out[i], base + static_cast<Py_ssize_t>(i) * stride, sizeof(T));
  }
  return out;
}
template std::vector<std::int8_t> read_numpy_values<std::int8_t>(nb::handle, const char*);
template std::vector<std::int16_t> read_numpy_values<std::int16_t>(nb::handle, const char*);
template std::vector<std::int32_t> read_numpy_values<std::int32_t>(nb::handle, const char*);
template std::vector<std::int64_t> read_numpy_values<std::int64_t>(nb::handle, const char*);
template std::vector<std::uint8_t> read_numpy_values<std::uint8_t>(nb::handle, const char*);
template std::vector<std::uint16_t> read_numpy_values<std::uint16_t>(nb::handle, const char*);
template std::vector<std::uint32_t> read_numpy_values<std::uint32_t>(nb::handle, const char*);
template std::vector<std::uint64_t> read_numpy_values<std::uint64_t>(nb::handle, const char*);
template std::vector<float> read_numpy_values<float>(nb::handle, const char*);
template std::vector<double> read_numpy_values<double>(nb::handle, const char*);

namespace {


// Nonzero when a value of the chunk is infinite or NaN: x - x is NaN exactly for those.
// Written on two-lane vectors so it runs packed without -O3 or target flags.
std::uint64_t chunk_non_finite(const double* v, std::size_t n) {
  typedef double F64x2 __attribute__((vector_size(16)));
  typedef std::int64_t I64x2 __attribute__((vector_size(16)));
  I64x2 acc0 = {0, 0}, acc1 = {0, 0}, acc2 = {0, 0}, acc3 = {0, 0};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    F64x2 x0, x1, x2, x3;
    std::memcpy(&x0, v + i, sizeof(x0));
    std::memcpy(&x1, v + i + 2, sizeof(x1));
    std::memcpy(&x2, v + i + 4, sizeof(x2));
    std::memcpy(&x3, v + i + 6, sizeof(x3));
    const F64x2 d0 = x0 - x0, d1 = x1 - x1, d2 = x2 - x2, d3 = x3 - x3;
    acc0 |= d0 != d0;
    acc1 |= d1 != d1;
    acc2 |= d2 != d2;
    acc3 |= d3 != d3;
  }
  const I64x2 acc = (acc0 | acc1) | (acc2 | acc3);
  std::uint64_t bad = static_cast<std::uint64_t>(acc[0] | acc[1]);
  for (; i < n; ++i) {
    const double d = v[i] - v[i];
    bad |= d != d;
  }
  return bad;
}
bool chunk_has_nan(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] != v[i]) return true;
  }
  return false;
}

// A float64 array copied in cache-sized chunks, scanning each chunk for NaN and non-finite
// values while it is hot, so the column needs no second pass over the data.
Column float64_array_column(nb::handle array) {
  BufferHold hold;
  get_typed_view<double>(array, hold, "f64");
  const auto n = static_cast<std::size_t>(hold.view.shape[0]);
  const Py_ssize_t stride = hold.view.strides ? hold.view.strides[0] : 8;
  const char* base = static_cast<const char*>(hold.view.buf);
  std::vector<double> out;
  bool any_nan = false, any_bad = false;
  const bool direct = stride == 8 && reinterpret_cast<std::uintptr_t>(base) % alignof(double) == 0;
  out.reserve(n);
  advise_huge_pages(out.data(), n * sizeof(double));
  if (direct) {
    const double* p = reinterpret_cast<const double*>(base);
    constexpr std::size_t kChunk = 4096;
    for (std::size_t start = 0; start < n; start += kChunk) {
      const std::size_t end = std::min(n, start + kChunk);
      out.insert(out.end(), p + start, p + end);
      const std::uint64_t bad = chunk_non_finite(out.data() + start, end - start);
      if (bad) {
        any_bad = true;
        any_nan |= chunk_has_nan(out.data() + start, end - start);
      }
    }
  } else {
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      double x;
      std::memcpy(&x, base + static_cast<Py_ssize_t>(i) * stride, 8);
      out[i] = x;
      any_nan |= x != x;
      any_bad |= !(std::fabs(x) <= std::numeric_limits<double>::max());
    }
  }
  return columnar::column_from_f64_vec_flagged(std::move(out), any_nan, !any_bad);
}

template <class T>
std::vector<std::int64_t> widen_to_i64(nb::handle array, const char* short_name) {
  std::vector<T> v = read_numpy_values<T>(array, short_name);
  std::vector<std::int64_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<std::int64_t>(v[i]);
  return out;
}

std::string attr_text(nb::handle obj, const char* name) {
  nb::object v = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!v.is_valid()) throw nb::python_error();
  return py_text(v, name);
}

// The items as signed 64-bit integers; false with the error pending when one does not fit.
bool list_to_i64(nb::handle list, std::vector<std::int64_t>& out) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), i));
    const long long v = PyLong_AsLongLong(item.ptr());
    if (v == -1 && PyErr_Occurred()) return false;
    out.push_back(v);
  }
  return true;
}

nb::object call_tolist(nb::handle array) {
  nb::object r = nb::steal(PyObject_CallMethod(array.ptr(), "tolist", nullptr));
  if (!r.is_valid()) throw nb::python_error();
  if (!PyList_Check(r.ptr())) {
    // A 1-d array always gives a list; anything else is iterated into one.
    nb::object l = nb::steal(PySequence_List(r.ptr()));
    if (!l.is_valid()) throw nb::python_error();
    return l;
  }
  return r;
}

// A byte-swapped array is first copied into native order by numpy, so every narrow array
// takes the one buffer read.
Column narrow_array_column(nb::handle array, NarrowWidth width, bool native) {
  nb::object source = nb::borrow(array);
  if (!native) {
    nb::object native_dtype = array.attr("dtype").attr("newbyteorder")("=");
    source = array.attr("astype")(native_dtype);
  }
  Column col = narrow_numeric_array_to_column(source, width);
  try {
    return columnar::column_cast_narrow(col, width, false);
  } catch (const qv::Error& e) {
    raise_column_error(e);
  }
}

}  // namespace

[[noreturn]] void raise_column_error(const qv::Error& e) { raise_value_error(e.message()); }

std::string py_text(nb::handle value, const char* what) {
  if (!PyUnicode_Check(value.ptr())) {
    raise_type_error(fmt::format("'{}' must be a str, not {}", what, Py_TYPE(value.ptr())->tp_name));
  }
  Py_ssize_t len = 0;
  const char* s = PyUnicode_AsUTF8AndSize(value.ptr(), &len);
  if (!s) throw nb::python_error();
  return std::string(s, static_cast<std::size_t>(len));
}

Column narrow_numeric_array_to_column(nb::handle array, NarrowWidth code) {
  switch (code) {
    case NarrowWidth::Int8: return columnar::column_from_i64_values(widen_to_i64<std::int8_t>(array, "i8"));
    case NarrowWidth::Int16: return columnar::column_from_i64_values(widen_to_i64<std::int16_t>(array, "i16"));
    case NarrowWidth::Int32: return columnar::column_from_i64_values(widen_to_i64<std::int32_t>(array, "i32"));
    case NarrowWidth::UInt8: {
      std::vector<std::uint8_t> v = read_numpy_values<std::uint8_t>(array, "u8");
      return columnar::column_from_i64_values(std::vector<std::int64_t>(v.begin(), v.end()));
    }
    case NarrowWidth::UInt16: return columnar::column_from_i64_values(widen_to_i64<std::uint16_t>(array, "u16"));
    case NarrowWidth::UInt32: return columnar::column_from_i64_values(widen_to_i64<std::uint32_t>(array, "u32"));
    case NarrowWidth::UInt64: {
      std::vector<std::uint64_t> v = read_numpy_values<std::uint64_t>(array, "u64");
      std::uint64_t largest = 0;
      for (std::uint64_t x : v) largest = std::max(largest, x);
      if (largest >= (std::uint64_t{1} << 63)) raise_column_error(columnar::ColumnError::uint64_out_of_range(largest));
      return columnar::column_from_i64_values(std::vector<std::int64_t>(v.begin(), v.end()));
    }
    case NarrowWidth::Float32: {
      std::vector<float> v = read_numpy_values<float>(array, "f32");
      return columnar::column_from_f64_vec(std::vector<double>(v.begin(), v.end()));
    }
  }
  QV_PANIC("narrow width in range");
}

namespace {

// numpy's cast to nanoseconds wraps values of coarser units silently (year 2300 in seconds
// becomes 1715): a value that does not come back from the cast was out of range.
void check_time_cast_kept_values(nb::handle array, nb::handle cast) {
  nb::module_ np = nb::module_::import_("numpy");
  const std::string source_unit = nb::cast<std::string>(np.attr("datetime_data")(array.attr("dtype"))[0]);
  static constexpr std::string_view kFinerThanNs[] = {"ns", "ps", "fs", "as"};
  for (std::string_view u : kFinerThanNs) {
    if (source_unit == u) return;
  }
  nb::object back = cast.attr("astype")(array.attr("dtype"));
  nb::object bad = np.attr("logical_and")(back.attr("__ne__")(array),
                                          np.attr("logical_not")(np.attr("isnat")(array)));
  const int any_bad = PyObject_IsTrue(bad.attr("any")().ptr());  // a numpy bool, not a bool
  if (any_bad < 0) throw nb::python_error();
  if (any_bad == 0) return;
  nb::object value = array.attr("__getitem__")(np.attr("argmax")(bad));
  const bool datetime = nb::cast<std::string>(array.attr("dtype").attr("kind")) == "M";
  nb::object item = value.attr("astype")(datetime ? "datetime64[us]" : "timedelta64[us]").attr("item")();
  if (datetime && is_datetime(item)) raise_timestamp_out_of_bounds(item);
  if (!datetime && is_timedelta(item)) raise_timedelta_out_of_bounds(item);
  const std::string text = nb::cast<std::string>(nb::str(value));
  if (datetime) raise_py(ExcClass::OutOfBoundsDatetime, fmt::format("Out of bounds nanosecond timestamp: {}", text));
  raise_py(ExcClass::OutOfBoundsTimedelta, fmt::format("Cannot cast {} to unit='ns' without overflow.", text));
}

}  // namespace

TimeNanos time_nanos_from_values(std::vector<std::int64_t> nanos) {
  const std::uint64_t n = nanos.size();
  columnar::WordVec words(columnar::word_count_for(n), 0);
  bool all_valid = true;
  for (std::uint64_t i = 0; i < n; ++i) {
    const bool valid = nanos[i] != types::kNaT;
    all_valid &= valid;
    words[i >> 6] |= static_cast<std::uint64_t>(valid) << (i & 63);
  }
  columnar::ValidityMask validity =
      all_valid ? columnar::validity_new_all_valid(n) : columnar::validity_from_words(std::move(words), n);
  return TimeNanos{std::move(nanos), std::move(validity)};
}

TimeNanos datetimelike_array_to_nanos(nb::handle array, const char* unit) {
  // Already nanoseconds: no cast copy, and the int64 view shares the cast's buffer; the one
  // copy is the read below.
  nb::object cast = nb::borrow(array).attr("astype")(unit, nb::arg("copy") = false);
  check_time_cast_kept_values(array, cast);
  nb::object ints = nb::steal(PyObject_CallMethod(cast.ptr(), "view", "s", "int64"));
  if (!ints.is_valid()) throw nb::python_error();
  return time_nanos_from_values(read_numpy_values<std::int64_t>(ints, "i64"));
}

Column nanos_to_time_column(TimeNanos values, types::DType dtype) {
  try {
    if (dtype.kind() == DTypeKind::Timedelta64) {
      return columnar::column_from_timedelta_vec_with_validity(std::move(values.nanos), std::move(values.validity));
    }
    if (dtype.kind() != DTypeKind::Datetime64) QV_PANIC("time column of a time dtype");
    Column col = columnar::column_from_datetime_vec_with_validity(std::move(values.nanos), std::move(values.validity));
    if (dtype.tz()) return columnar::column_with_dtype(col, std::move(dtype));
    return col;
  } catch (const qv::Error& e) {
    raise_column_error(e);
  }
}

namespace {

// Exact str objects packed into one UTF-8 buffer. The items are only read (no Python code
// runs), so borrowed pointers stay valid for the whole walk.
template <class Item>
std::optional<Column> pack_exact_strs(std::size_t n, Item item) {
  if (n == 0) return std::nullopt;
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* s = item(i);
    if (!PyUnicode_CheckExact(s)) return std::nullopt;
    total += static_cast<std::size_t>(PyUnicode_GET_LENGTH(s));
  }
  std::vector<char> bytes;
  bytes.reserve(total);
  std::vector<std::uint64_t> offsets(n + 1);
  offsets[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* s = item(i);
    const char* data;
    Py_ssize_t len;
    if (PyUnicode_IS_COMPACT_ASCII(s)) {
      data = static_cast<const char*>(PyUnicode_DATA(s));
      len = PyUnicode_GET_LENGTH(s);
    } else {
      data = PyUnicode_AsUTF8AndSize(s, &len);
      if (!data) {  // lone surrogates
        PyErr_Clear();
        return std::nullopt;
      }
    }
    bytes.insert(bytes.end(), data, data + len);
    offsets[i + 1] = bytes.size();
  }
  return columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets));
}

}  // namespace

std::optional<Column> exact_str_list_to_utf8_column(nb::handle list, std::size_t start, std::size_t end) {
  if (!PyList_Check(list.ptr())) return std::nullopt;
  const auto len = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  const std::size_t stop = std::min(end, len);
  if (start >= stop) return std::nullopt;
  PyObject** items = PySequence_Fast_ITEMS(list.ptr()) + start;
  return pack_exact_strs(stop - start, [&](std::size_t i) { return items[i]; });
}

std::optional<Column> py_float_list_to_column(nb::handle list) {
  if (!PyList_Check(list.ptr())) return std::nullopt;
  const auto n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (n == 0) return std::nullopt;
  PyObject** items = PySequence_Fast_ITEMS(list.ptr());
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!PyFloat_CheckExact(items[i])) return std::nullopt;
    values[i] = PyFloat_AS_DOUBLE(items[i]);
  }
  return columnar::column_from_f64_vec(std::move(values));
}

std::optional<Column> py_int_list_to_column(nb::handle list) {
  if (!PyList_Check(list.ptr())) return std::nullopt;
  const auto n = static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
  if (n == 0) return std::nullopt;
  PyObject** items = PySequence_Fast_ITEMS(list.ptr());
  std::vector<std::int64_t> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!PyLong_CheckExact(items[i])) return std::nullopt;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
    if (overflow != 0) return std::nullopt;
    values[i] = v;
  }
  return columnar::column_from_i64_vec(std::move(values));
}

namespace {
namespace to_column_numpy_local {

bool item_is_zone_aware(nb::handle item) {
  if (const PyTimestamp* ts = downcast<PyTimestamp>(item)) {
    auto ref = borrow_shared(*ts);
    return ref->value != types::kNaT && ref->zone.has_value();
  }
  if (!is_datetime(item)) return false;
  const nb::handle tzinfo = datetime_fields(item).tzinfo;
  return tzinfo.is_valid() && !tzinfo.is_none();
}

// The zone of datetime items: their one shared zone, none when all are naive, and `mixed`
// when some carry a zone but not one shared by all (zones that a naive column would lose).
struct ItemsZone {
  std::optional<std::string> zone;
  bool mixed = false;
};
ItemsZone datetime_items_zone(std::span<const nb::object> items) {
  nb::list list;
  for (const nb::object& item : items) list.append(item);
  ItemsZone out;
  out.zone = infer_tz_of_values(list);
  if (out.zone) return out;
  for (const nb::object& item : items) {
    if (item_is_zone_aware(item)) {
      out.mixed = true;
      break;
    }
  }
  return out;
}

}  // namespace to_column_numpy_local
}  // namespace

Column objects_to_column(std::span<const nb::object> items) {
  using namespace to_column_numpy_local;
  std::vector<Scalar> values;
  values.reserve(items.size());
  for (const nb::object& item : items) values.push_back(py_to_cell_value(item));
  const Scalar* first = nullptr;
  bool any_nat_null = false;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null) && v.null_kind() == types::NullKind::NaT) any_nat_null = true;
    if (!first && !v.is_missing()) first = &v;
  }
  try {
    if (first) {
      const ScalarTag tag = first->tag();
      const bool temporal = tag == ScalarTag::Datetime64 || tag == ScalarTag::Timedelta64 ||
                            tag == ScalarTag::Period || tag == ScalarTag::Interval;
      bool uniform = temporal;
      for (const Scalar& v : values) {
        if (!uniform) break;
        uniform = v.is_missing() || v.tag() == tag;
      }
      // Scalars carry no zone: aware datetimes keep their one shared zone on the dtype, and
      // datetimes in several zones stay objects.
      const ItemsZone zone = uniform && tag == ScalarTag::Datetime64 ? datetime_items_zone(items) : ItemsZone{};
      if (uniform && !zone.mixed) {
        Column col = columnar::column_from_scalars(std::move(values));
        if (zone.zone) return columnar::column_with_dtype(col, DType::datetime64(zone.zone));
        return col;
      }
    } else if (any_nat_null) {
      return columnar::column_new(DType::datetime64(), std::move(values));
    }
    // An aware datetime is kept as the object it was: its scalar would drop the zone.
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].is(ScalarTag::Datetime64) && item_is_zone_aware(items[i])) values[i] = py_object_scalar(items[i]);
    }
    return columnar::column_object_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    raise_column_error(e);
  }
}

// ---- the numpy array algorithm ----

Column numpy_array_to_column(nb::handle array) {
  nb::object ndim_obj = nb::steal(PyObject_GetAttrString(array.ptr(), "ndim"));
  if (!ndim_obj.is_valid()) throw nb::python_error();
  const unsigned long long ndim = PyLong_AsUnsignedLongLong(ndim_obj.ptr());
  if (ndim == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
  if (ndim != 1) {
    nb::object shape = nb::steal(PyObject_GetAttrString(array.ptr(), "shape"));
    if (!shape.is_valid()) throw nb::python_error();
    nb::object text = nb::steal(PyObject_Str(shape.ptr()));
    if (!text.is_valid()) throw nb::python_error();
    raise_value_error(fmt::format("Data must be 1-dimensional, got ndarray of shape {} instead",
                                  py_text(text, "shape")));
  }
  nb::object dtype = nb::steal(PyObject_GetAttrString(array.ptr(), "dtype"));
  if (!dtype.is_valid()) throw nb::python_error();
  const std::string kind = attr_text(dtype, "kind");
  const std::string name = attr_text(dtype, "name");
  nb::object isnative_obj = nb::steal(PyObject_GetAttrString(dtype.ptr(), "isnative"));
  if (!isnative_obj.is_valid()) throw nb::python_error();
  const int truth = PyObject_IsTrue(isnative_obj.ptr());
  if (truth < 0) throw nb::python_error();
  const bool native = truth == 1;

  if (kind == "f" || kind == "i" || kind == "u") {
    const types::NarrowDtypeName narrow = types::parse_narrow_dtype_name(name);
    if (narrow.status != 2) return narrow_array_column(array, narrow.width, native);
  }
  if (kind.size() == 1) {
    switch (kind[0]) {
      case 'M': return nanos_to_time_column(datetimelike_array_to_nanos(array, "datetime64[ns]"), DType::datetime64());
      case 'm':
        return nanos_to_time_column(datetimelike_array_to_nanos(array, "timedelta64[ns]"),
                                    DType(DTypeKind::Timedelta64));
      case 'b': {
        nb::object bytes = nb::steal(PyObject_CallMethod(array.ptr(), "view", "s", "uint8"));
        if (!bytes.is_valid()) throw nb::python_error();
        std::vector<std::uint8_t> v = read_numpy_values<std::uint8_t>(bytes, "u8");
        for (auto& b : v) b = b != 0;
        return columnar::column_from_bool_vec(std::move(v));
      }
      case 'f':
        if (native && name == "float64") return float64_array_column(array);
        break;
      case 'i':
        if (native) return columnar::column_from_i64_values(read_numpy_values<std::int64_t>(array, "i64"));
        {
          nb::object list = call_tolist(array);
          std::vector<std::int64_t> values;
          if (!list_to_i64(list, values)) throw nb::python_error();
          return columnar::column_from_i64_values(std::move(values));
        }
      default: break;
    }
  }
  // The general path: the items of tolist.
  nb::object list = call_tolist(array);
  if (kind == "U" || kind == "O") {
    if (auto col = exact_str_list_to_utf8_column(list, 0, SIZE_MAX)) return std::move(*col);
  }
  std::vector<nb::object> items;
  items.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list.ptr())));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) items.push_back(nb::borrow(PyList_GET_ITEM(list.ptr(), i)));
  if (kind == "O") return objects_to_column(items);
  std::vector<Scalar> values;
  values.reserve(items.size());
  for (const nb::object& item : items) values.push_back(py_to_engine_scalar(item));
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    raise_column_error(e);
  }
}

}  // namespace qv::py
