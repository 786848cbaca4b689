// The Series arithmetic kernels: operand checks, the object and offset routes, the scalar
// fast path, the engine operation and the numpy width of the result.
#include "python/operators/series_arith_kernels.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "columnar/arith/scalar_arith.h"
#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_buffers.h"
#include "frame/binary/series_arith.h"
#include "frame/model/series_utils.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/integer_powers.h"
#include "python/operators/narrow_width.h"
#include "python/operators/object_arith.h"
#include "python/operators/operand_helpers.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/timedelta_operands.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {
namespace series_arith_kernels_local {

using columnar::ArithOp;
using frame::Series;
using types::DType;
using types::DTypeKind;
using types::NarrowWidth;

// The numpy kind and bit width a Series' values stand for.
enum class NumKind : std::uint8_t { Bool, Signed, Unsigned, Float };
struct KindWidth {
  NumKind kind;
  int width;
};

std::optional<KindWidth> kind_of(const DType& dtype, std::optional<NarrowWidth> narrow) {
  if (dtype.is(DTypeKind::Int64) || dtype.is(DTypeKind::Int64Nullable)) {
    if (!narrow) return KindWidth{NumKind::Signed, 64};
    switch (*narrow) {
      case NarrowWidth::Int8: return KindWidth{NumKind::Signed, 8};
      case NarrowWidth::Int16: return KindWidth{NumKind::Signed, 16};
      case NarrowWidth::Int32: return KindWidth{NumKind::Signed, 32};
      case NarrowWidth::UInt8: return KindWidth{NumKind::Unsigned, 8};
      case NarrowWidth::UInt16: return KindWidth{NumKind::Unsigned, 16};
      case NarrowWidth::UInt32: return KindWidth{NumKind::Unsigned, 32};
      case NarrowWidth::UInt64: return KindWidth{NumKind::Unsigned, 64};
      case NarrowWidth::Float32: return std::nullopt;
    }
    return std::nullopt;
  }
  if (dtype.is(DTypeKind::Float64) || dtype.is(DTypeKind::Float64Nullable)) {
    if (!narrow) return KindWidth{NumKind::Float, 64};
    if (*narrow == NarrowWidth::Float32) return KindWidth{NumKind::Float, 32};
    return std::nullopt;
  }
  if ((dtype.is(DTypeKind::Bool) || dtype.is(DTypeKind::BoolNullable)) && !narrow) return KindWidth{NumKind::Bool, 0};
  return std::nullopt;
}

std::optional<KindWidth> kind_of_narrow(NarrowWidth w) {
  if (w == NarrowWidth::Float32) return KindWidth{NumKind::Float, 32};
  const int bits = static_cast<int>(types::narrow_width_bytes(w)) * 8;
  const bool is_unsigned = w == NarrowWidth::UInt8 || w == NarrowWidth::UInt16 || w == NarrowWidth::UInt32 ||
                           w == NarrowWidth::UInt64;
  return KindWidth{is_unsigned ? NumKind::Unsigned : NumKind::Signed, bits};
}

// numpy's promotion of two numeric kinds (neither Bool unless the operand).
KindWidth promote(KindWidth s, KindWidth o) {
  if (o.kind == NumKind::Bool) return s;
  if (s.kind == o.kind) return KindWidth{s.kind, std::max(s.width, o.width)};
  const bool s_float = s.kind == NumKind::Float;
  const bool o_float = o.kind == NumKind::Float;
  if (s_float || o_float) {
    const int f = s_float ? s.width : o.width;
    const int i = s_float ? o.width : s.width;
    return i <= 16 ? KindWidth{NumKind::Float, f} : KindWidth{NumKind::Float, 64};
  }
  const int sw = s.kind == NumKind::Signed ? s.width : o.width;
  const int uw = s.kind == NumKind::Unsigned ? s.width : o.width;
  if (sw > uw) return KindWidth{NumKind::Signed, sw};
  if (uw < 64) return KindWidth{NumKind::Signed, 2 * uw};
  return KindWidth{NumKind::Float, 64};
}

// The operand's own kind against self: self Bool takes the operand's, others promote.
std::optional<KindWidth> combine_with_operand(KindWidth self_kind, std::optional<KindWidth> operand) {
  if (!operand) return std::nullopt;
  if (self_kind.kind == NumKind::Bool) return operand;
  return promote(self_kind, *operand);
}

const char* narrow_name(KindWidth k) {
  if (k.kind == NumKind::Signed) return k.width == 8 ? "int8" : k.width == 16 ? "int16" : "int32";
  return k.width == 8 ? "uint8" : k.width == 16 ? "uint16" : k.width == 32 ? "uint32" : "uint64";
}

// A Python int against a narrow integer Series: numpy refuses values the dtype cannot hold.
void check_int_in_bounds(nb::handle other, KindWidth k) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(other.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  bool in_range = overflow == 0;
  if (in_range) {
    std::int64_t lo = 0;
    std::int64_t hi = INT64_MAX;
    if (k.kind == NumKind::Signed) {
      hi = (std::int64_t{1} << (k.width - 1)) - 1;
      lo = -hi - 1;
    } else if (k.width < 64) {
      hi = (std::int64_t{1} << k.width) - 1;
    }
    in_range = v >= lo && v <= hi;
  }
  if (!in_range)
    raise_overflow_error(fmt::format("Python integer {} out of bounds for {}", py_str_text(other), narrow_name(k)));
}

// The text of other.dtype.name, none on any failure.
std::optional<std::string> operand_dtype_name(nb::handle other) {
  PyObject* dtype = PyObject_GetAttrString(other.ptr(), "dtype");
  if (!dtype) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object dt = nb::steal(dtype);
  PyObject* name = PyObject_GetAttrString(dt.ptr(), "name");
  if (!name) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object n = nb::steal(name);
  Py_ssize_t len = 0;
  const char* p = PyUnicode_Check(n.ptr()) ? PyUnicode_AsUTF8AndSize(n.ptr(), &len) : nullptr;
  if (!p) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(p, static_cast<std::size_t>(len));
}

std::optional<KindWidth> kind_of_dtype_name(std::string_view name) {
  if (name == "bool") return KindWidth{NumKind::Bool, 0};
  if (name == "int64") return KindWidth{NumKind::Signed, 64};
  if (name == "float64") return KindWidth{NumKind::Float, 64};
  const types::NarrowDtypeName parsed = types::parse_narrow_dtype_name(name);
  if (parsed.status != 0) return std::nullopt;
  return kind_of_narrow(parsed.width);
}

// The kind the result should take from self and the operand; raises the out-of-bounds
// error of an int operand.
std::optional<KindWidth> target_kind(KindWidth s, nb::handle other) {
  if (PySeries* operand = downcast<PySeries>(other)) {
    // A Series being changed is an error, never some other kind of operand.
    SharedRef<PySeries> ref = borrow_shared(*operand);
    const columnar::Column& values = ref->value.values;
    return combine_with_operand(s, kind_of(values.dtype(), values.narrow_width()));
  }
  PyObject* o = other.ptr();
  if (PyBool_Check(o)) return s;
  if (PyLong_CheckExact(o)) {
    if ((s.kind == NumKind::Signed && s.width < 64) || s.kind == NumKind::Unsigned) check_int_in_bounds(other, s);
    if (s.kind == NumKind::Unsigned || s.kind == NumKind::Float) return s;
    return KindWidth{NumKind::Signed, s.kind == NumKind::Bool ? 64 : s.width};
  }
  if (PyFloat_CheckExact(o)) return KindWidth{NumKind::Float, s.kind == NumKind::Float ? s.width : 64};
  const std::optional<std::string> name = operand_dtype_name(other);
  if (!name) return std::nullopt;
  return combine_with_operand(s, kind_of_dtype_name(*name));
}

std::optional<NarrowWidth> narrow_code(KindWidth k) {
  switch (k.kind) {
    case NumKind::Signed:
      if (k.width == 8) return NarrowWidth::Int8;
      if (k.width == 16) return NarrowWidth::Int16;
      if (k.width == 32) return NarrowWidth::Int32;
      return std::nullopt;
    case NumKind::Unsigned:
      if (k.width == 8) return NarrowWidth::UInt8;
      if (k.width == 16) return NarrowWidth::UInt16;
      if (k.width == 32) return NarrowWidth::UInt32;
      return NarrowWidth::UInt64;
    case NumKind::Float: return k.width == 32 ? std::optional<NarrowWidth>(NarrowWidth::Float32) : std::nullopt;
    case NumKind::Bool: return std::nullopt;
  }
  return std::nullopt;
}

[[noreturn]] void rethrow_engine_error(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  QV_PANIC("engine outcome holds an engine error");
}

Series integers_as_floats(Series series) {
  const DType& dtype = series.values.dtype();
  const bool nullable = dtype.is(DTypeKind::Int64Nullable);
  if (!nullable && !dtype.is(DTypeKind::Int64)) return series;
  try {
    columnar::Column values =
        columnar::column_astype(series.values, nullable ? DTypeKind::Float64Nullable : DTypeKind::Float64);
    return frame::series_from_parts(series.name, std::move(series.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

template <class F>
EngineOutcome run_engine(F&& f) {
  try {
    return EngineOutcome(std::in_place_index<0>, f());
  } catch (const qv::Error&) {
    return EngineOutcome(std::in_place_index<1>, std::current_exception());
  }
}

Series engine_operation(ArithOp op, const Series& left, const Series& right) {
  switch (op) {
    case ArithOp::add: return frame::series_add_core(left, right);
    case ArithOp::sub: return frame::series_sub_core(left, right);
    case ArithOp::mul: return frame::series_mul_core(left, right);
    case ArithOp::div: return frame::series_div_core(left, right);
    case ArithOp::floordiv: return frame::series_floordiv_core(left, right);
    // Aligned by label like every other operator: pairing by position would combine
    // values of different labels.
    case ArithOp::mod: return frame::series_arith_by_op(false, ArithOp::mod, left, right);
    case ArithOp::pow: return series_pow_dispatch(left, right);
  }
  QV_PANIC("arithmetic operator in range");
}

constexpr std::string_view op_name_text(ArithOp op) {
  switch (op) {
    case ArithOp::add: return "add";
    case ArithOp::sub: return "sub";
    case ArithOp::mul: return "mul";
    case ArithOp::div: return "truediv";
    case ArithOp::mod: return "mod";
    case ArithOp::pow: return "pow";
    case ArithOp::floordiv: return "floordiv";
  }
  return "";
}

// add, radd and sub take date offsets and period shifts; rsub does not.
constexpr int offset_sign(ArithOp op, bool reflected) {
  if (op == ArithOp::add) return 1;
  if (op == ArithOp::sub && !reflected) return -1;
  return 0;
}

std::optional<Series> offset_or_period_route(const Series& self, nb::handle other, int sign) {
  if (PyDateOffset* offset = downcast<PyDateOffset>(other)) {
    // An offset being changed right now is passed on as any other operand.
    if (offset->borrow_flag.try_shared()) {
      SharedRef<PyDateOffset> ref(*offset);
      return series_add_date_offset(self, other, sign);
    }
  }
  return shift_period_series(self, other, sign);
}

bool is_bool_series(const Series& s) {
  const DType dtype = frame::series_dtype(s);
  return dtype.is(DTypeKind::Bool) || dtype.is(DTypeKind::BoolNullable);
}

// The recast code of a boolean Series raised to an integer (or an integer raised to it).
std::uint8_t pow_code(const Series& self, nb::handle other, bool reflected) {
  const std::optional<std::int64_t> n = integer_exponent(other);
  if (!n || !is_bool_series(self)) return 2;
  if (reflected) return 1;
  if (*n < 0) raise_value_error("Integers to negative integer powers are not allowed.");
  return *n == 2 ? 0 : 1;
}

Series pow_kernel(const Series& self, nb::handle other, bool reflected) {
  if (std::optional<Series> object = series_object_arith(self, other, "pow", reflected)) return std::move(*object);
  if (std::optional<Series> fast = series_scalar_fast_path(self, other, ArithOp::pow, reflected))
    return finish_arith_result(std::move(*fast), self, other, false);
  const std::uint8_t code = pow_code(self, other, reflected);
  const Series operand = series_from_operand(other, self);
  const Series& base = reflected ? operand : self;
  const Series& exponent = reflected ? self : operand;
  Series result = finish_arith_result(run_engine([&] { return series_pow_dispatch(base, exponent); }), self, other,
                                      false);
  result = pow_identity_fixup(base, exponent, std::move(result));
  return recast_integer_result(std::move(result), code);
}

template <ArithOp Op, bool Reflected>
Series general_kernel(const Series& self, nb::handle other) {
  constexpr std::string_view name = op_name_text(Op);
  constexpr bool true_division = Op == ArithOp::div;
  check_timedelta_operand(self, other, name, Reflected);
  if (std::optional<Series> object = series_object_arith(self, other, name, Reflected)) return std::move(*object);
  if constexpr (offset_sign(Op, Reflected) != 0) {
    if (std::optional<Series> shifted = offset_or_period_route(self, other, offset_sign(Op, Reflected)))
      return std::move(*shifted);
  }
  Series result = [&] {
    if (std::optional<Series> fast = series_scalar_fast_path(self, other, Op, Reflected))
      return finish_arith_result(std::move(*fast), self, other, true_division);
    const Series operand = series_from_operand(other, self);
    return finish_arith_result(
        run_engine([&] { return Reflected ? engine_operation(Op, operand, self) : engine_operation(Op, self, operand); }),
        self, other, true_division);
  }();
  if constexpr (Op == ArithOp::mod) result = recast_integer_result(std::move(result), bool_mod_result_code(self, other));
  return result;
}

}  // namespace series_arith_kernels_local
}  // namespace

template <columnar::ArithOp Op, bool Reflected>
frame::Series series_op_kernel(const frame::Series& self, nb::handle other_in) {
  using namespace series_arith_kernels_local;
  const nb::object other = numpy_scalar_to_python(other_in);
  if constexpr (Op == ArithOp::pow) return pow_kernel(self, other, Reflected);
  else return general_kernel<Op, Reflected>(self, other);
}

#define QV_SERIES_OP_KERNEL(OP)                                                          \
  template frame::Series series_op_kernel<columnar::ArithOp::OP, false>(const frame::Series&, nb::handle); \
  template frame::Series series_op_kernel<columnar::ArithOp::OP, true>(const frame::Series&, nb::handle);
QV_SERIES_OP_KERNEL(add)
QV_SERIES_OP_KERNEL(sub)
QV_SERIES_OP_KERNEL(mul)
QV_SERIES_OP_KERNEL(div)
QV_SERIES_OP_KERNEL(mod)
QV_SERIES_OP_KERNEL(pow)
QV_SERIES_OP_KERNEL(floordiv)
#undef QV_SERIES_OP_KERNEL

frame::Series series_op_kernel_dispatch(const frame::Series& self, nb::handle other, columnar::ArithOp op,
                                        bool reflected) {
  using columnar::ArithOp;
#define QV_DISPATCH(OP) \
  case ArithOp::OP: return reflected ? series_op_kernel<ArithOp::OP, true>(self, other) : series_op_kernel<ArithOp::OP, false>(self, other);
  switch (op) {
    QV_DISPATCH(add)
    QV_DISPATCH(sub)
    QV_DISPATCH(mul)
    QV_DISPATCH(div)
    QV_DISPATCH(mod)
    QV_DISPATCH(pow)
    QV_DISPATCH(floordiv)
  }
#undef QV_DISPATCH
  QV_PANIC("arithmetic operator in range");
}

std::optional<frame::Series> series_scalar_fast_path(const frame::Series& self, nb::handle other,
                                                     columnar::ArithOp op, bool reflected) {
  using namespace series_arith_kernels_local;
  const std::optional<types::Scalar> value = numeric_scalar_probe(self, other);
  if (!value) return std::nullopt;
  std::optional<columnar::Column> column = columnar::column_scalar_arith(self.values, *value, op, reflected);
  if (!column) return std::nullopt;
  try {
    return frame::series_from_parts(self.name, frame::index_clone(self.index), std::move(*column));
  } catch (const qv::Error&) {
    // The general path computes the same and reports what is wrong.
    return std::nullopt;
  }
}

frame::Series finish_arith_result(EngineOutcome result, const frame::Series& self, nb::handle other,
                                  bool true_division) {
  using namespace series_arith_kernels_local;
  std::optional<KindWidth> target;
  if (const std::optional<KindWidth> s = kind_of(frame::series_dtype(self), self.values.narrow_width()))
    target = target_kind(*s, other);
  if (result.index() == 1) rethrow_engine_error(std::get<1>(result));
  Series series = std::get<0>(std::move(result));
  if (self.values.utf8_flag() && series.values.dtype().is(DTypeKind::Utf8)) {
    try {
      return frame::series_from_parts(series.name, std::move(series.index),
                                      columnar::column_with_utf8_flag(std::move(series.values)));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  if (!target) return series;
  if (true_division) target = KindWidth{NumKind::Float, target->kind == NumKind::Float ? target->width : 64};
  // The engine keeps two integer columns integral; numpy gives floats where the kinds
  // promote to a float (uint64 with a signed integer).
  if (target->kind == NumKind::Float) series = integers_as_floats(std::move(series));
  return restore_narrow_width(std::move(series), narrow_code(*target));
}

}  // namespace qv::py
