// Constructor checks for narrow integer dtypes: values a width cannot hold are refused with
// the messages Python users expect before the width is applied.
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "types/number_basics.h"
#include "python/convert/astype.h"
#include "python/args/dtype_args.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {

using columnar::Column;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

[[noreturn]] void raise_none_type_error() {
  raise_type_error("int() argument must be a string, a bytes-like object or a real number, not 'NoneType'");
}

[[noreturn]] void raise_too_large(std::string_view width, bool data_was_ndarray) {
  if (data_was_ndarray)
    raise_value_error(fmt::format(
        "Values are too large to be losslessly converted to {0}. To cast anyway, use dizuro.Series(values).astype({0})",
        width));
  raise_overflow_error(fmt::format("The elements provided in the data cannot all be casted to the dtype {}", width));
}

struct ValueRules {
  NarrowWidth width;
  std::string_view width_name;
  bool masked;
  bool ndarray;

  void check_int(std::int64_t v) const {
    const IntBounds b = narrow_int_bounds(width);
    if (v >= b.lo && v <= b.hi) return;
    if (masked) raise_unsafe_cast_error("int64", width_name);
    raise_too_large(width_name, ndarray);
  }
  void check_float(double x) const {
    if (std::isnan(x)) {
      if (!masked) raise_none_type_error();
      return;
    }
    if (std::isinf(x)) return;
    if (x != std::trunc(x)) {
      if (masked) raise_unsafe_cast_error("float64", width_name);
      raise_value_error("Trying to coerce float values to integers");
    }
    const IntBounds b = narrow_int_bounds(width);
    // Only [-2^63, 2^63) converts to int64 defined; every width tops out below 2^63, so a
    // value outside it is too large rather than clamped into range.
    if (x >= -types::kTwoPow63 && x < types::kTwoPow63) {
      const auto v = static_cast<std::int64_t>(x);
      if (v >= b.lo && v <= b.hi) return;
    }
    if (masked) raise_unsafe_cast_error("int64", width_name);
    raise_too_large(width_name, ndarray);
  }
};

}  // namespace

void masked_int_list_check(nb::handle data, nb::handle dtype) {
  if (!is_masked_int_dtype_arg(dtype) || !(PyList_Check(data.ptr()) || PyTuple_Check(data.ptr()))) return;
  // A snapshot with strong references: __eq__ or __index__ of an item cannot change it.
  PyObject* snap = PySequence_Tuple(data.ptr());
  if (!snap) throw nb::python_error();
  const nb::tuple items = nb::steal<nb::tuple>(snap);
  bool has_none = false;
  bool has_nan = false;
  for (nb::handle item : items) {
    if (item.is_none()) has_none = true;
    else if (PyFloat_CheckExact(item.ptr()) && std::isnan(PyFloat_AS_DOUBLE(item.ptr()))) has_nan = true;
  }
  const bool has_missing = has_none || has_nan;
  std::string target = dtype_arg_name(dtype);
  for (char& c : target) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const NarrowArg w = dtype_arg_width(dtype);
  const bool has_code = w.flavour < 2;
  for (nb::handle item : items) {
    PyObject* o = item.ptr();
    if (PyFloat_CheckExact(o)) {
      const double x = PyFloat_AS_DOUBLE(o);
      if (std::isfinite(x) && x != std::trunc(x))
        raise_unsafe_cast_error(has_missing ? "object" : "float64", target);
      continue;
    }
    if (!has_missing || !has_code || !PyLong_CheckExact(o)) continue;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    bool fits = overflow == 0 && !(v == -1 && PyErr_Occurred());
    PyErr_Clear();
    if (fits) {
      const IntBounds b = narrow_int_bounds(static_cast<NarrowWidth>(w.code));
      fits = v >= b.lo && v <= b.hi;
    }
    if (fits) continue;
    if (has_none) {
      const nb::str text = nb::str(item);
      raise_overflow_error(fmt::format("Python integer {} out of bounds for {}", text.c_str(),
                                       narrow_width_name(static_cast<NarrowWidth>(w.code))));
    }
    raise_unsafe_cast_error("float64", target);
  }
}

void narrow_int_values_check(const Column& values, std::uint8_t code, std::uint8_t flavour, bool data_was_ndarray) {
  if (code >= 7) return;  // float32 is never checked
  const auto width = static_cast<NarrowWidth>(code);
  const ValueRules rules{width, narrow_width_name(width), flavour == 1, data_was_ndarray};
  if (auto ints = columnar::column_i64_slice(values)) {
    const IntBounds b = narrow_int_bounds(width);
    bool all_in = true;
    for (std::int64_t v : *ints) all_in &= v >= b.lo && v <= b.hi;
    if (all_in) return;
    for (std::int64_t v : *ints) rules.check_int(v);
    return;
  }
  if (auto floats = columnar::column_f64_slice(values)) {
    for (double x : *floats) rules.check_float(x);
    return;
  }
  for (const Scalar& v : columnar::column_values(values)) {
    switch (v.tag()) {
      case ScalarTag::Null:
        if (!rules.masked) raise_none_type_error();
        break;
      case ScalarTag::Int64: rules.check_int(v.as_int64()); break;
      case ScalarTag::Float64: rules.check_float(v.as_f64()); break;
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64:
      case ScalarTag::Period:
        if (v.is_missing() && !rules.masked) raise_none_type_error();
        break;
      default: break;
    }
  }
}

}  // namespace qv::py
