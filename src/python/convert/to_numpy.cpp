// Columns to new numpy arrays: typed columns are copied once into a buffer the array owns;
// everything else becomes an object array filled cell by cell.
#include "python/convert/to_numpy.h"

#include <Python.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <nanobind/ndarray.h>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "python/module/class_traits.h"
#include "python/convert/datetime_values.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_python.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {

nb::object call_method1(nb::handle obj, const char* name, nb::handle arg) {
  nb::object r = nb::steal(PyObject_CallMethod(obj.ptr(), name, "O", arg.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}
nb::object call_method_s(nb::handle obj, const char* name, const char* arg) {
  nb::object r = nb::steal(PyObject_CallMethod(obj.ptr(), name, "s", arg));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}

// A new one-dimensional array of `n` values written by `fill(data)`. The buffer is owned
// before the capsule exists and by the capsule after, so no failure leaks it.
template <class T, class Fill>
nb::object owned_array_filled(std::size_t n, Fill&& fill) {
  std::unique_ptr<T[]> buffer(new T[n ? n : 1]);
  advise_huge_pages(buffer.get(), n * sizeof(T));
  fill(buffer.get());
  nb::capsule owner(buffer.get(), [](void* p) noexcept { delete[] static_cast<T*>(p); });
  T* data = buffer.release();
  std::size_t shape[1] = {n};
  return nb::cast(nb::ndarray<nb::numpy, T, nb::ndim<1>>(data, 1, shape, owner), nb::rv_policy::reference);
}

// A new one-dimensional array that owns a copy of `values`.
template <class T>
nb::object owned_array(std::span<const T> values) {
  return owned_array_filled<T>(values.size(), [&](T* data) {
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
  });
}

// A copy of `values` with every missing row set to `missing`.
template <class T, class U>
nb::object owned_array_patched(std::span<const U> values, const columnar::ValidityMask& validity, T missing) {
  return owned_array_filled<T>(values.size(), [&](T* data) {
    for (std::size_t i = 0; i < values.size(); ++i)
      data[i] = columnar::validity_is_valid(validity, i) ? static_cast<T>(values[i]) : missing;
  });
}

const char* narrow_name(types::NarrowWidth w) {
  switch (w) {
    case types::NarrowWidth::Int8: return "int8";
    case types::NarrowWidth::Int16: return "int16";
    case types::NarrowWidth::Int32: return "int32";
    case types::NarrowWidth::UInt8: return "uint8";
    case types::NarrowWidth::UInt16: return "uint16";
    case types::NarrowWidth::UInt32: return "uint32";
    case types::NarrowWidth::UInt64: return "uint64";
    case types::NarrowWidth::Float32: return "float32";
  }
  return "int64";
}

bool all_valid(const Column& c) { return columnar::validity_all_valid(c.validity()); }

// The typed array of a column whose dtype text is known; copies typed slices directly and
// packs the values otherwise.
nb::object typed_array(const Column& column, std::string_view text) {
  if (text == "int64") {
    // The view gives numpy's own int64 type ('l'), not the 'q' twin the buffer export names.
    if (auto s = columnar::column_i64_slice(column)) return call_method_s(owned_array<std::int64_t>(*s), "view", "int64");
  } else if (text == "float64") {
    if (auto s = columnar::column_f64_slice(column)) return owned_array<double>(*s);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Missing rows hold whatever the buffer has: they must read as NaN.
    if (auto fv = columnar::column_f64_with_validity(column); fv && fv->values.size() == columnar::column_len(column)) {
      if (columnar::validity_all_valid(*fv->validity)) return owned_array<double>(fv->values);
      return owned_array_patched<double>(fv->values, *fv->validity, kNaN);
    }
    // Integers with missing rows widen to float.
    if (auto iv = columnar::column_i64_with_validity(column); iv && iv->values.size() == columnar::column_len(column))
      return owned_array_patched<double>(iv->values, *iv->validity, kNaN);
  } else if (text == "bool") {
    if (auto s = columnar::column_bool_slice(column); s && all_valid(column)) {
      return owned_array_filled<bool>(s->size(), [&](bool* data) {
        for (std::size_t i = 0; i < s->size(); ++i) data[i] = (*s)[i] != 0;
      });
    }
  } else if (text == "datetime64[ns]" || text == "timedelta64[ns]") {
    const bool dt = text == "datetime64[ns]";
    auto s = dt ? columnar::column_datetime_i64_slice(column) : columnar::column_timedelta_i64_slice(column);
    if (s && s->size() == columnar::column_len(column)) {
      nb::object ints = all_valid(column) ? owned_array<std::int64_t>(*s)
                                          : owned_array_patched<std::int64_t>(*s, column.validity(), types::kNaT);
      return call_method_s(ints, "view", std::string(text).c_str());
    }
  }
  std::vector<std::uint8_t> bytes = column_to_numpy_typed(column, text);
  if (text == "bool") {
    return owned_array_filled<bool>(bytes.size(), [&](bool* data) {
      for (std::size_t i = 0; i < bytes.size(); ++i) data[i] = bytes[i] != 0;
    });
  }
  std::span<const std::int64_t> words(reinterpret_cast<const std::int64_t*>(bytes.data()), bytes.size() / 8);
  nb::object arr = owned_array<std::int64_t>(words);
  return call_method_s(arr, "view", std::string(text).c_str());
}

// Cells assigned one by one: a whole-list assignment would let numpy read a cell that is a
// list as a row of values.
nb::object object_array(const std::vector<nb::object>& objs) {
  nb::object np = nb::module_::import_("numpy");
  nb::object arr = np.attr("empty")(objs.size(), nb::arg("dtype") = "object");
  for (std::size_t i = 0; i < objs.size(); ++i) {
    if (PySequence_SetItem(arr.ptr(), static_cast<Py_ssize_t>(i), objs[i].ptr()) != 0) throw nb::python_error();
  }
  return arr;
}

}  // namespace

std::vector<std::uint8_t> column_to_numpy_typed(const Column& column, std::string_view dtype) {
  std::span<const Scalar> values = columnar::column_values(column);
  const std::size_t n = values.size();
  if (dtype == "bool") {
    std::vector<std::uint8_t> out(n, 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = values[i].is(ScalarTag::Bool) && values[i].as_bool();
    return out;
  }
  std::vector<std::uint8_t> out(n * 8);
  auto put = [&](std::size_t i, auto v) { std::memcpy(out.data() + i * 8, &v, 8); };
  for (std::size_t i = 0; i < n; ++i) {
    const Scalar& v = values[i];
    if (dtype == "int64") {
      put(i, v.is(ScalarTag::Int64) ? v.as_int64() : std::int64_t{0});
    } else if (dtype == "float64") {
      double x = std::numeric_limits<double>::quiet_NaN();
      if (v.is(ScalarTag::Float64)) x = v.as_f64();
      else if (v.is(ScalarTag::Int64)) x = static_cast<double>(v.as_int64());
      put(i, x);
    } else if (dtype == "timedelta64[ns]" || dtype == "datetime64[ns]") {
      std::int64_t ns = types::kNaT;
      if (v.is(ScalarTag::Timedelta64)) ns = v.as_timedelta_ns();
      else if (v.is(ScalarTag::Datetime64)) ns = v.as_datetime_ns();
      put(i, ns);
    } else {
      QV_PANIC("numpy dtype text of the packing");
    }
  }
  return out;
}

nb::object py_objects_to_numpy(std::span<const Scalar> values) {
  std::vector<nb::object> objs;
  objs.reserve(values.size());
  for (const Scalar& v : values) objs.push_back(engine_scalar_to_py(v));
  return object_array(objs);
}

nb::object column_to_numpy(const Column& column) {
  nb::module_::import_("numpy");
  const types::DType& dt = column.dtype();
  const char* text = nullptr;
  switch (dt.kind()) {
    case DTypeKind::Bool: text = all_valid(column) ? "bool" : nullptr; break;
    case DTypeKind::Int64: text = all_valid(column) ? "int64" : "float64"; break;
    case DTypeKind::Float64: text = "float64"; break;
    case DTypeKind::Timedelta64: text = "timedelta64[ns]"; break;
    case DTypeKind::Datetime64: text = "datetime64[ns]"; break;
    default: break;
  }
  if (text) {
    nb::object arr = typed_array(column, text);
    if (auto w = column.narrow_width(); w && !types::dtype_is_nullable(dt)) {
      return call_method_s(arr, "astype", narrow_name(*w));
    }
    return arr;
  }
  std::span<const Scalar> values = columnar::column_values(column);
  std::vector<Scalar> widened;
  bool int_interval = false, any_missing = false;
  for (const Scalar& v : values) {
    int_interval |= v.is(ScalarTag::Interval) && v.as_interval().subtype == types::IntervalSubtype::Int64;
    any_missing |= v.is_missing();
  }
  if (int_interval && any_missing) {
    widened.assign(values.begin(), values.end());
    for (Scalar& v : widened) {
      if (v.is(ScalarTag::Interval)) {
        types::IntervalValue iv = v.as_interval();
        iv.subtype = types::IntervalSubtype::Float64;
        v = Scalar::interval(iv);
      }
    }
    values = widened;
  }
  if (column.utf8_flag()) {
    std::vector<nb::object> objs;
    objs.reserve(values.size());
    for (const Scalar& v : values) objs.push_back(scalar_to_py(column, v));
    return object_array(objs);
  }
  return py_objects_to_numpy(values);
}

nb::object i64_vec_to_numpy(std::span<const std::int64_t> values, std::string_view dtype) {
  nb::module_::import_("numpy");
  nb::object arr = owned_array<std::int64_t>(values);
  if (dtype == "int64") return call_method_s(arr, "view", "int64");
  return call_method_s(arr, "astype", std::string(dtype).c_str());
}

std::optional<std::vector<TzDatetimeEntry>> object_column_tz_datetimes(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !columnar::column_utf8_has_non_text(column)) return std::nullopt;
  std::vector<TzDatetimeEntry> out;
  bool any_zoned = false;
  for (const Scalar& v : columnar::column_values(column)) {
    TzDatetimeEntry e;
    if (v.is_missing()) {
      out.push_back(e);
      continue;
    }
    if (v.is(ScalarTag::Datetime64)) {
      e.kind = TzDatetimeEntry::Kind::Naive;
      e.ns = v.as_datetime_ns();
      out.push_back(e);
      continue;
    }
    if (!v.is(ScalarTag::Object) || v.as_object().kind() != types::ObjectValue::Kind::Host) return std::nullopt;
    const TimestampParts parts = py_timestamp_parts(engine_scalar_to_py(v));
    if (parts.kind == TimestampParts::Kind::NotDatetimeLike) return std::nullopt;
    if (parts.kind == TimestampParts::Kind::Value) {
      e.ns = parts.ns;
      e.kind = parts.zone ? TzDatetimeEntry::Kind::Zoned : TzDatetimeEntry::Kind::Naive;
      if (parts.zone) e.zone = *parts.zone;
    }
    any_zoned |= e.kind == TzDatetimeEntry::Kind::Zoned;
    out.push_back(std::move(e));
  }
  if (!any_zoned) return std::nullopt;
  return out;
}

// ---- to_numpy's finishing casts ----

nb::object numpy_result_astype(nb::object array, std::optional<std::vector<std::uint8_t>> mask, nb::handle dtype,
                               nb::handle na_value) {
  nb::object key;
  if (mask && na_value.is_valid()) key = bools_to_numpy(std::move(*mask));
  return numpy_result_astype_array_mask(std::move(array), key, dtype, na_value);
}

nb::object numpy_result_astype_array_mask(nb::object array, nb::handle mask, nb::handle dtype, nb::handle na_value) {
  const bool has_dtype = dtype.is_valid() && !dtype.is_none();
  if (mask.is_valid() && na_value.is_valid()) {
    nb::object kind_obj = array.attr("dtype").attr("kind");
    if (!PyUnicode_Check(kind_obj.ptr())) raise_type_error("dtype.kind must be a str");
    const char* kind_text = PyUnicode_AsUTF8(kind_obj.ptr());
    if (!kind_text) throw nb::python_error();
    const std::string kind = kind_text;
    nb::object fill = nb::borrow(na_value);
    if (kind == "m" && is_instance_of(na_value, ClassId::Timedelta)) {
      fill = nb::steal(PyObject_CallMethod(na_value.ptr(), "to_timedelta64", nullptr));
      if (!fill.is_valid()) throw nb::python_error();
    } else if (kind == "M" && is_instance_of(na_value, ClassId::Timestamp)) {
      fill = nb::steal(PyObject_CallMethod(na_value.ptr(), "to_datetime64", nullptr));
      if (!fill.is_valid()) throw nb::python_error();
    }
    auto type_named = [&](const char* name) {
      nb::object tname = nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(fill.ptr())), "__name__"));
      if (!tname.is_valid()) {
        PyErr_Clear();
        return false;
      }
      const char* s = PyUnicode_Check(tname.ptr()) ? PyUnicode_AsUTF8(tname.ptr()) : nullptr;
      if (!s) PyErr_Clear();
      return s && std::strcmp(s, name) == 0;
    };
    bool fits;
    if (kind == "m") fits = type_named("timedelta64");
    else if (kind == "O") fits = true;
    else if (kind == "M") fits = type_named("datetime64");
    else fits = PyFloat_Check(fill.ptr()) || PyLong_Check(fill.ptr());
    if (!fits && has_dtype) array = call_method1(array, "astype", dtype);
    if (PyObject_SetItem(array.ptr(), mask.ptr(), fill.ptr()) != 0) throw nb::python_error();
  }
  if (has_dtype) return call_method1(array, "astype", dtype);
  return array;
}

nb::object numpy_array_from_bools(nb::handle numpy, std::vector<std::uint8_t> values, nb::dict kwargs) {
  nb::object fn = nb::steal(PyObject_GetAttrString(numpy.ptr(), "array"));
  if (!fn.is_valid()) throw nb::python_error();
  nb::list items;
  for (std::uint8_t b : values) items.append(nb::bool_(b != 0));
  nb::tuple args = nb::make_tuple(items);
  nb::object r = nb::steal(PyObject_Call(fn.ptr(), args.ptr(), kwargs.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}

nb::object bools_to_numpy(std::vector<std::uint8_t> values) {
  nb::object np = nb::module_::import_("numpy");
  nb::dict kw;
  kw["dtype"] = "bool";
  return numpy_array_from_bools(np, std::move(values), kw);
}

}  // namespace qv::py
