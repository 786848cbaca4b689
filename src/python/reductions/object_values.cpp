#include "python/reductions/object_values.h"

#include <cmath>
#include <limits>
#include <span>

#include "python/convert/to_python.h"

namespace qv::py {

namespace {
namespace object_values_local {

using types::Scalar;
using types::ScalarTag;

// The exact accumulator of the native fold: nothing yet, a bool, a 128-bit integer or a float.
struct NativeAcc {
  enum class Kind : std::uint8_t { Empty, Bool, Int, Float };
  Kind kind = Kind::Empty;
  bool b = false;
  __int128 i = 0;
  double f = 0.0;

  double as_double() const {
    switch (kind) {
      case Kind::Bool: return b ? 1.0 : 0.0;
      case Kind::Int: return static_cast<double>(i);
      default: return f;
    }
  }
  __int128 as_int() const { return kind == Kind::Bool ? (b ? 1 : 0) : i; }
};

// One element as a native operand; false when the element leaves the native fold.
bool operand_of(const Scalar& v, bool skipna, std::int64_t identity, NativeAcc& out) {
  switch (v.tag()) {
    case ScalarTag::Bool:
      out.kind = NativeAcc::Kind::Bool, out.b = v.as_bool();
      return true;
    case ScalarTag::Int64:
      out.kind = NativeAcc::Kind::Int, out.i = v.as_int64();
      return true;
    case ScalarTag::Float64:
      if (!std::isnan(v.as_f64())) {
        out.kind = NativeAcc::Kind::Float, out.f = v.as_f64();
        return true;
      }
      break;
    default:
      if (!v.is_missing()) return false;
      break;
  }
  // A missing element: the identity under skipna, else the Python fold decides.
  if (!skipna) return false;
  out.kind = NativeAcc::Kind::Int, out.i = identity;
  return true;
}

// Folds every element without a Python call; none when an element, an overflow or the
// final width needs the Python fold.
std::optional<Scalar> native_fold(std::span<const Scalar> values, bool mul, bool skipna) {
  const std::int64_t identity = mul ? 1 : 0;
  NativeAcc acc;
  NativeAcc x;
  for (const Scalar& v : values) {
    if (!operand_of(v, skipna, identity, x)) return std::nullopt;
    if (acc.kind == NativeAcc::Kind::Empty) {
      acc = x;
      continue;
    }
    if (acc.kind == NativeAcc::Kind::Float || x.kind == NativeAcc::Kind::Float) {
      const double a = acc.as_double();
      const double b = x.as_double();
      acc.kind = NativeAcc::Kind::Float;
      acc.f = mul ? a * b : a + b;
      continue;
    }
    const __int128 a = acc.as_int();
    const __int128 b = x.as_int();
    __int128 r = 0;
    if (mul ? __builtin_mul_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r)) return std::nullopt;
    acc.kind = NativeAcc::Kind::Int;
    acc.i = r;
  }
  switch (acc.kind) {
    case NativeAcc::Kind::Empty: return Scalar::int64(identity);
    case NativeAcc::Kind::Bool: return Scalar::boolean(acc.b);
    case NativeAcc::Kind::Float: return Scalar::float64(acc.f);
    case NativeAcc::Kind::Int:
      if (acc.i < std::numeric_limits<std::int64_t>::min() || acc.i > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
      }
      return Scalar::int64(static_cast<std::int64_t>(acc.i));
  }
  return std::nullopt;
}

nb::object call_checked(PyObject* result) {
  if (result == nullptr) throw nb::python_error();
  return nb::steal(result);
}

// Python's truth of `a op b`; a failing comparison or truth test raises.
bool compare_true(nb::handle a, nb::handle b, int op) {
  nb::object r = call_checked(PyObject_RichCompare(a.ptr(), b.ptr(), op));
  const int t = PyObject_IsTrue(r.ptr());
  if (t < 0) throw nb::python_error();
  return t == 1;
}

}  // namespace object_values_local
}  // namespace

namespace ovl = object_values_local;

nb::object object_fold_by_operator(const frame::Series& series, std::string_view op, bool skipna,
                                   std::uint64_t min_count) {
  const columnar::Column& column = series.values;
  const std::span<const types::Scalar> values = columnar::column_values(column);
  if (min_count > 0) {
    std::uint64_t present = 0;
    for (const types::Scalar& v : values) present += !v.is_missing();
    if (present < min_count) return nb::float_(std::nan(""));
  }
  const bool mul = op == "mul";
  if (auto folded = ovl::native_fold(values, mul, skipna)) return engine_scalar_to_py(*folded);

  nb::object fn = nb::module_::import_("operator").attr(nb::str(op.data(), op.size()));
  const auto operand = [&](const types::Scalar& v) -> nb::object {
    if (skipna && v.is_missing()) return nb::int_(mul ? 1 : 0);
    return scalar_to_py(column, v);
  };
  if (values.empty()) return nb::int_(mul ? 1 : 0);
  nb::object acc = operand(values[0]);
  for (std::size_t i = 1; i < values.size(); ++i) acc = fn(acc, operand(values[i]));
  return acc;
}

std::optional<std::pair<std::uint64_t, nb::object>> object_extreme_by_comparison(const frame::Series& series,
                                                                                 bool is_max, bool want_position,
                                                                                 bool skipna) {
  const columnar::Column& column = series.values;
  const std::span<const types::Scalar> values = columnar::column_values(column);
  const bool use_fill = want_position || skipna;
  nb::object fill;
  if (use_fill) fill = nb::float_(is_max ? -HUGE_VAL : HUGE_VAL);
  // Replacement: max by position asks operand > best, max by value asks not (best >= operand).
  const int op = want_position ? (is_max ? Py_GT : Py_LT) : (is_max ? Py_GE : Py_LE);

  nb::object best;
  std::uint64_t best_pos = 0;
  bool seen_valid = false;
  bool seen_missing = false;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const types::Scalar& v = values[i];
    nb::object operand;
    if (v.is_missing()) {
      seen_missing = true;
      if (!use_fill) {
        // Without skipna a missing value makes the extreme missing, wherever it stands.
        return std::make_pair(i, scalar_to_py(column, v));
      }
      operand = fill;
    } else {
      seen_valid = true;
      operand = scalar_to_py(column, v);
    }
    if (!best.is_valid()) {
      best = std::move(operand);
      best_pos = i;
      continue;
    }
    const bool replace = want_position ? ovl::compare_true(operand, best, op) : !ovl::compare_true(best, operand, op);
    if (replace) {
      best = std::move(operand);
      best_pos = i;
    }
  }
  if (!seen_valid || (want_position && seen_missing && !skipna)) return std::nullopt;
  return std::make_pair(best_pos, std::move(best));
}

}  // namespace qv::py
