#include "python/operators/timedelta_operands.h"

#include <Python.h>

#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "index/index.h"
#include "python/args/dtype_args.h"
#include "python/args/freq_args.h"
#include "python/convert/py_attr.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/calendar.h"

namespace qv::py {

namespace {
namespace timedelta_operands_local {

using columnar::Column;
using frame::Series;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

constexpr const char* kIntegerMessage =
    "Addition/subtraction of integers and integer-arrays with TimedeltaArray is no longer supported.  "
    "Instead of adding/subtracting `n`, use `n * obj.freq`";

[[noreturn]] void unsupported(std::string_view sign, std::string_view type_name) {
  raise_type_error(fmt::format("unsupported operand type(s) for {}: 'TimedeltaArray' and '{}'", sign, type_name));
}

[[noreturn]] void ufunc_object(std::string_view ufunc) {
  raise_type_error(
      fmt::format("ufunc '{}' cannot use operands with types dtype('<m8[ns]') and dtype('O')", ufunc));
}

void check_none(std::string_view op, bool reflected, std::string_view sign) {
  if (op == "add") {
    if (reflected) raise_type_error("unsupported operand type(s) for +: 'NoneType' and 'TimedeltaArray'");
    unsupported("+", "NoneType");
  }
  if (op == "sub") unsupported(sign, "NoneType");
  if (op == "mul") ufunc_object("multiply");
  if (op == "truediv" || op == "floordiv" || op == "mod") {
    if (reflected) raise_type_error("Cannot divide NoneType by TimedeltaArray");
    ufunc_object(op == "truediv" ? "divide" : "floor_divide");
  }
}


// The text of obj.dtype.kind; none (error dropped) when it cannot be read.
std::optional<std::string> dtype_kind(nb::handle obj) {
  nb::object dtype = nb::steal(PyObject_GetAttrString(obj.ptr(), "dtype"));
  nb::object kind = dtype.is_valid() ? nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind")) : nb::object();
  if (!kind.is_valid() || !PyUnicode_Check(kind.ptr())) {
    PyErr_Clear();
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(kind.ptr(), &size);
  if (!text) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

// The fixed length of an offset in nanoseconds: n times its week-to-nanosecond fields;
// none for calendar offsets and for lengths past 64 bits.
std::optional<std::int64_t> fixed_offset_ns(const PyDateOffset& o) {
  const bool calendar = o.anchor || o.normalize || o.years != 0 || o.months != 0 || o.year || o.month || o.day ||
                        o.hour || o.minute || o.second || o.microsecond || o.nanosecond;
  if (calendar) return std::nullopt;
  const std::pair<std::int64_t, std::int64_t> parts[] = {
      {o.weeks, 7 * types::kNanosPerDay},  {o.days, types::kNanosPerDay},       {o.hours, types::kNanosPerHour},
      {o.minutes, types::kNanosPerMinute}, {o.seconds, types::kNanosPerSecond}, {o.microseconds, 1000},
      {o.nanoseconds, 1}};
  std::int64_t unit = 0;
  for (const auto& [amount, nanos] : parts) {
    std::int64_t v = 0;
    if (__builtin_mul_overflow(amount, nanos, &v) || __builtin_add_overflow(unit, v, &unit)) return std::nullopt;
  }
  std::int64_t total = 0;
  if (__builtin_mul_overflow(unit, o.n, &total)) return std::nullopt;
  return total;
}

// The 64-bit values of a timedelta or datetime column with their validity (NaT rows invalid).
struct TimeValues {
  std::vector<std::int64_t> values;
  std::vector<std::uint8_t> valid;
};

TimeValues time_values(const Column& c) {
  TimeValues out;
  const auto slice = c.dtype().is(DTypeKind::Timedelta64) ? columnar::column_timedelta_i64_slice(c)
                                                          : columnar::column_datetime_i64_slice(c);
  if (slice) {
    out.values.assign(slice->begin(), slice->end());
    out.valid.resize(out.values.size());
    const bool all_valid = columnar::validity_all_valid(c.validity());
    for (std::size_t i = 0; i < out.values.size(); ++i) {
      const bool ok = out.values[i] != types::kNaT && (all_valid || columnar::validity_is_valid(c.validity(), i));
      if (!ok) out.values[i] = types::kNaT;
      out.valid[i] = ok ? 1 : 0;
    }
    return out;
  }
  const auto scalars = columnar::column_values(c);
  out.values.reserve(scalars.size());
  out.valid.reserve(scalars.size());
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const Scalar& v = scalars[i];
    std::int64_t ns = types::kNaT;
    if (v.is(ScalarTag::Timedelta64)) ns = v.as_timedelta_ns();
    else if (v.is(ScalarTag::Datetime64)) ns = v.as_datetime_ns();
    const bool ok = ns != types::kNaT && columnar::validity_is_valid(c.validity(), i);
    out.values.push_back(ok ? ns : types::kNaT);
    out.valid.push_back(ok ? 1 : 0);
  }
  return out;
}

columnar::ValidityMask mask_of(const std::vector<std::uint8_t>& valid) {
  columnar::WordVec words((valid.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  return columnar::validity_from_words(std::move(words), valid.size());
}

Series rebuilt(const Series& self, Column values) {
  try {
    return frame::series_from_parts(self.name, index::index_clone(self.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace timedelta_operands_local
}  // namespace

void check_timedelta_operand(const frame::Series& self, nb::handle operand, std::string_view op_name,
                             bool reflected) {
  using namespace timedelta_operands_local;
  if (!self.values.dtype().is(DTypeKind::Timedelta64)) return;
  const std::string_view sign = op_name == "sub" && !reflected ? "-" : "+";
  PyObject* o = operand.ptr();

  if (operand.is_none()) {
    check_none(op_name, reflected, sign);
    return;
  }
  const bool add_or_sub = op_name == "add" || op_name == "sub";
  if (add_or_sub) {
    if (Py_IS_TYPE(o, &PyBool_Type) && !reflected) unsupported(sign, "bool");
    if (PyLong_Check(o)) raise_type_error(kIntegerMessage);
    if (PyFloat_Check(o) && !reflected) unsupported(sign, "float");
    if (PyList_Check(o) && !(op_name == "add" && reflected)) unsupported(sign, "list");
  }
  if (downcast<PySeries>(operand) || PyUnicode_Check(o)) return;
  if (!has_attr_or_raise(operand, "__len__")) return;
  if (add_or_sub) {
    if (const std::optional<std::string> kind = dtype_kind(operand)) {
      if (*kind == "f" && !(op_name == "sub" && reflected)) {
        const char* ufunc = op_name == "add" ? "add" : "subtract";
        raise_type_error(fmt::format("ufunc '{}' cannot use operands with types dtype('{}') and dtype('{}')", ufunc,
                                     reflected ? "float64" : "<m8[ns]", reflected ? "<m8[ns]" : "float64"));
      }
      if (*kind == "i" || *kind == "u") raise_type_error(kIntegerMessage);
    }
  }
  const Py_ssize_t len = PyObject_Length(o);
  if (len < 0) {
    PyErr_Clear();
    return;
  }
  if (static_cast<std::uint64_t>(len) == index::index_len(self.index)) return;
  if (add_or_sub) raise_value_error("cannot add indices of unequal length");
  if (op_name == "mul") raise_value_error("Cannot multiply with unequal lengths");
  if (op_name == "truediv" || op_name == "floordiv" || op_name == "mod") {
    raise_value_error("Cannot divide vectors with unequal lengths");
  }
}

frame::Series series_add_date_offset(const frame::Series& self, nb::handle offset, int sign) {
  using namespace timedelta_operands_local;
  SharedRef<PyDateOffset> ref = extract_shared<PyDateOffset>(offset);
  const types::DType& dtype = self.values.dtype();

  if (dtype.is(DTypeKind::Timedelta64)) {
    if (const std::optional<std::int64_t> length = fixed_offset_ns(*ref)) {
      std::int64_t delta = 0;
      if (__builtin_mul_overflow(*length, static_cast<std::int64_t>(sign), &delta)) {
        raise_overflow_error("Timedelta overflow");
      }
      TimeValues tv = time_values(self.values);
      for (std::size_t i = 0; i < tv.values.size(); ++i) {
        if (!tv.valid[i]) continue;
        // The result may not land on the NaT value either.
        if (__builtin_add_overflow(tv.values[i], delta, &tv.values[i]) || tv.values[i] == types::kNaT) {
          raise_overflow_error("Timedelta overflow");
        }
      }
      return rebuilt(self, columnar::column_from_timedelta_vec_with_validity(std::move(tv.values), mask_of(tv.valid)));
    }
  } else if (dtype.is(DTypeKind::Datetime64) && !dtype.tz()) {
    TimeValues tv = time_values(self.values);
    for (std::size_t i = 0; i < tv.values.size(); ++i) {
      if (tv.valid[i]) tv.values[i] = apply_date_offset(*ref, tv.values[i], sign);
    }
    return rebuilt(self, columnar::column_from_datetime_vec_with_validity(std::move(tv.values), mask_of(tv.valid)));
  }
  raise_type_error(fmt::format("cannot add {} to a Series of dtype {}", nb::repr(offset).c_str(),
                               narrow_dtype_name(self.values)));
}

std::optional<frame::Series> shift_period_series(const frame::Series& self, nb::handle operand, int sign) {
  using namespace timedelta_operands_local;
  if (!self.values.dtype().is(DTypeKind::Period) || Py_IS_TYPE(operand.ptr(), &PyBool_Type)) return std::nullopt;
  if (!PyIndex_Check(operand.ptr())) return std::nullopt;
  nb::object as_int = nb::steal(PyNumber_Index(operand.ptr()));
  if (!as_int.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::int64_t delta = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(n), static_cast<std::int64_t>(sign), &delta)) {
    return std::nullopt;
  }

  const auto values = columnar::column_values(self.values);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (!v.is(ScalarTag::Period) || v.as_period().ordinal == types::kNaT ||
        !columnar::validity_is_valid(self.values.validity(), i)) {
      out.push_back(v);
      continue;
    }
    types::PeriodValue p = v.as_period();
    std::int64_t moved = 0;
    if (__builtin_add_overflow(p.ordinal, delta, &moved)) {
      moved = delta > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    p.ordinal = moved;
    out.push_back(Scalar::period(p));
  }
  Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(out));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return rebuilt(self, std::move(column));
}

}  // namespace qv::py
