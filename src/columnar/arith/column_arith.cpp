#include "columnar/arith/column_arith.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/arith/elementwise_exec.h"
#include "columnar/arith/f64_binary.h"
#include "columnar/storage/typed_buffers.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using arith_detail::kNaN;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The mixed float64 / int64 kernels serve shorter inputs; longer ones convert and may
// go parallel in the float64 driver.
constexpr std::uint64_t kMixedKernelMax = std::uint64_t{1} << 20;

bool is_int_result(const DType& d) { return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable); }

// The float64 element function of an operation.
double float_apply(ArithOp op, double a, double b) {
  switch (op) {
    case ArithOp::add: return float_add(a, b);
    case ArithOp::sub: return float_sub(a, b);
    case ArithOp::mul: return float_mul(a, b);
    case ArithOp::div: return float_div(a, b);
    case ArithOp::mod: return float_mod(a, b);
    case ArithOp::pow: return float_pow(a, b);
    case ArithOp::floordiv: return float_floordiv(a, b);
  }
  panic_arith_op(op);
}

// ---- result dtype ----

DType result_dtype(const DType& left, const DType& right, ArithOp op) {
  DType c = types::common_dtype(left, right);
  if (c.is(DTypeKind::Bool)) c = DType(DTypeKind::Int64);
  const bool nullable = types::dtype_is_nullable(left) || types::dtype_is_nullable(right);
  if (op == ArithOp::div) c = DType(DTypeKind::Float64);
  if (op == ArithOp::pow) {
    auto keeps_int = [nullable](const DType& d) {
      return d.is(DTypeKind::Int64) ||
             (nullable && (d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64Nullable)));
    };
    if (!(keeps_int(left) && keeps_int(right))) c = DType(DTypeKind::Float64);
  }
  if (nullable) {
    if (types::dtype_is_int_like(c)) {
      c = DType(DTypeKind::Int64Nullable);
    } else if (c.is(DTypeKind::Float64) || c.is(DTypeKind::Float64Nullable)) {
      c = DType(DTypeKind::Float64Nullable);
    }
  }
  return c;
}

// ---- datetime and timedelta ----

struct Nanos {
  std::span<const std::int64_t> values;
  const ValidityMask* validity;
};

// The nanoseconds of a Datetime64 or Timedelta64 column with its mask, when its
// storage holds them as an array of one value per row.
std::optional<Nanos> nanos_view(const Column& c) {
  std::optional<std::span<const std::int64_t>> values;
  if (c.dtype().is(DTypeKind::Datetime64)) {
    values = column_datetime_i64_slice(c);
    if (!values)
      if (const auto* b = c.storage().get_if<DatetimeNullableVec>()) values = std::span<const std::int64_t>(b->data);
  } else if (c.dtype().is(DTypeKind::Timedelta64)) {
    values = column_timedelta_i64_slice(c);
    if (!values)
      if (const auto* b = c.storage().get_if<TimedeltaNullableVec>()) values = std::span<const std::int64_t>(b->data);
  }
  if (!values || values->size() != column_len(c)) return std::nullopt;
  return Nanos{*values, &c.validity()};
}

// The result dtype of a datetime-like pair, or none when the pair is not one.
std::optional<DType> time_result_dtype(const DType& l, const DType& r, ArithOp op) {
  const bool ltd = l.is(DTypeKind::Timedelta64), ldt = l.is(DTypeKind::Datetime64);
  const bool rtd = r.is(DTypeKind::Timedelta64), rdt = r.is(DTypeKind::Datetime64);
  const bool add = op == ArithOp::add, sub = op == ArithOp::sub;
  if (ltd && rtd && (add || sub)) return DType(DTypeKind::Timedelta64);
  if (ltd && rdt && add) return DType::datetime64(r.tz());
  if (ldt && rtd && (add || sub)) return DType::datetime64(l.tz());
  if (ldt && rdt && sub) return DType(DTypeKind::Timedelta64);
  return std::nullopt;
}

std::optional<Column> time_arith(const Column& left, const Column& right, ArithOp op) {
  const auto dtype = time_result_dtype(left.dtype(), right.dtype(), op);
  if (!dtype) return std::nullopt;
  const auto l = nanos_view(left), r = nanos_view(right);
  if (!l || !r) return std::nullopt;
  const std::uint64_t n = std::min(l->values.size(), r->values.size());
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  for (std::uint64_t i = 0; i < n; ++i)
    out[i] = op == ArithOp::add ? datetime_checked_add(l->values[i], r->values[i])
                                : datetime_checked_sub(l->values[i], r->values[i]);
  ValidityMask mask = validity_and(*l->validity, *r->validity);
  // An overflow (or a NaT operand) leaves NaT, which is missing.
  const std::uint64_t m = std::min(mask.len(), n);
  WordVec not_nat(word_count_for(mask.len()), ~0ULL);
  bool any_nat = false;
  for (std::uint64_t i = 0; i < m; ++i) {
    if (out[i] == types::kNaT) {
      not_nat[i >> 6] &= ~(1ULL << (i & 63));
      any_nat = true;
    }
  }
  if (any_nat) {
    if ((mask.len() & 63) != 0) not_nat.back() &= low_bits_mask(mask.len() & 63);
    mask = validity_and(mask, validity_from_words(std::move(not_nat), mask.len()));
  }
  if (dtype->is(DTypeKind::Timedelta64)) return column_from_timedelta_vec_with_validity(std::move(out), std::move(mask));
  ColumnParts parts = column_from_datetime_vec_with_validity(std::move(out), std::move(mask)).into_parts();
  parts.dtype = *dtype;
  return Column(std::move(parts));
}

// ---- integer paths ----

Column column_from_i64_vec_and_mask(std::vector<std::int64_t> values, ValidityMask validity) {
  if (validity_all_valid(validity)) return column_from_i64_vec(std::move(values));
  StoragePtr storage = make_storage(I64NullableVec{.validity = validity, .data = std::move(values)});
  return Column(DType(DTypeKind::Int64), std::move(storage), std::move(validity));
}

std::vector<Scalar> int_values_to_scalars(std::span<const std::int64_t> values, const ValidityMask& mask,
                                          const DType& dtype) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i)
    out.push_back(validity_is_valid(mask, i) ? Scalar::int64(values[i]) : types::dtype_missing_scalar(dtype));
  return out;
}

SharedBuf<std::int64_t> int64_buffer_of(const Column& c) {
  TypedBuffer buf = scalars_to_typed_buffer(column_values(c), DType(DTypeKind::Int64));
  return std::get<TypedInt64>(buf).values;
}

std::optional<Column> int_paths(const Column& left, const Column& right, ArithOp op, const DType& c) {
  if (!left.dtype().is(DTypeKind::Int64) || !right.dtype().is(DTypeKind::Int64)) return std::nullopt;
  const auto ld = column_i64_slice(left), rd = column_i64_slice(right);
  const bool dense = ld && rd;
  if (dense && (op == ArithOp::mod || op == ArithOp::floordiv) && contains_zero(*rd))
    return column_from_f64_vec(int_divmod_to_float(*ld, *rd, op));
  if (op == ArithOp::pow) {
    if (!dense) return std::nullopt;
    for (const std::int64_t e : *rd)
      if (e < 0) throw ColumnError::negative_integer_power();
    return column_from_i64_vec(int_pow_dense(*ld, *rd));
  }
  if (dense) {
    const ValidityMask all = validity_new_all_valid(ld->size());
    auto r = int_binary_arith(*ld, *rd, all, all, op);
    if (!r) return std::nullopt;
    return column_from_i64_vec(std::move(r->values));
  }
  const auto lt = column_i64_with_validity(left), rt = column_i64_with_validity(right);
  if (lt && rt) {
    auto r = int_binary_arith(lt->values, rt->values, *lt->validity, *rt->validity, op);
    if (!r) return std::nullopt;
    return column_from_i64_vec_and_mask(std::move(r->values), std::move(r->validity));
  }
  const auto lb = int64_buffer_of(left), rb = int64_buffer_of(right);
  auto r = int_binary_arith(*lb, *rb, left.validity(), right.validity(), op);
  if (!r) return std::nullopt;
  if (validity_all_valid(r->validity)) return column_from_i64_vec(std::move(r->values));
  return column_new(c, int_values_to_scalars(r->values, r->validity, c));
}

// ---- float paths ----

Column column_of(F64ArithResult r) { return column_from_f64_vec_hinted(std::move(r.values), r.output_has_nan); }

// Both operands dense float64: the driver for the cheap operators, a parallel map for
// the ones that call the C library.
Column dense_float_arith(std::span<const double> l, std::span<const double> r, ArithOp op) {
  if (op <= ArithOp::div) return column_of(f64_binary_arith(op, l, r));
  std::vector<double> out = dot::zeroed_f64_vector(l.size());
  const std::span<double> o(out);
  with_float_fn(op, [&](auto f) {
    elementwise_fill(o, elementwise_fixed_plan(o.size()), [&](std::span<double> chunk, std::uint64_t start) {
      binary_worker(chunk, start, l, r, f);
    });
  });
  return column_from_f64_vec_nan_scan(std::move(out));
}

std::optional<F64View> dense_f64_operand(const Column& c) {
  if (auto f = column_f64_slice(c)) return F64View::borrowed(*f);
  if (auto i = column_i64_slice(c)) {
    std::vector<double> v = dot::zeroed_f64_vector(i->size());
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>((*i)[k]);
    return F64View::owned(std::move(v));
  }
  return std::nullopt;
}

F64View f64_of_scalars(std::span<const Scalar> values) {
  const TypedBuffer buf = scalars_to_typed_buffer(values, DType(DTypeKind::Float64));
  const std::vector<double>& v = *std::get<TypedFloat64>(buf).values;
  return F64View::owned(std::vector<double>(v.begin(), v.end()));
}

// The first row valid in `mask` whose Scalar is present but no number, if any.
std::optional<std::uint64_t> first_non_number(std::span<const Scalar> values, const ValidityMask& mask) {
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is(ScalarTag::Bool) || v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64) || v.is_missing()) continue;
    if (validity_is_valid(mask, i)) return i;
  }
  return std::nullopt;
}

Column masked_float_arith(const Column& left, const Column& right, ArithOp op) {
  auto lw = column_f64_with_validity_widened(left);
  auto rw = column_f64_with_validity_widened(right);
  if (!lw || !rw) {
    const auto ls = column_values(left), rs = column_values(right);
    ValidityMask lm = column_validity_nan_missing(left), rm = column_validity_nan_missing(right);
    // A present value that is no number (text held by a Null-dtype column) is refused
    // rather than read as 0.0; pairs with a missing side never fail.
    const ValidityMask both = validity_and(lm, rm);
    const auto lbad = first_non_number(ls, both), rbad = first_non_number(rs, both);
    if (lbad && (!rbad || *lbad <= *rbad)) types::scalar_to_number_or_text(ls[*lbad]);
    if (rbad) types::scalar_to_number_or_text(rs[*rbad]);
    lw = F64MaskedView{f64_of_scalars(ls), std::move(lm)};
    rw = F64MaskedView{f64_of_scalars(rs), std::move(rm)};
  }
  F64WithMask r = float_binary_arith_masked(lw->values.span(), rw->values.span(), lw->validity, rw->validity, op);
  if (validity_all_valid(r.validity)) return column_from_f64_vec_nan_scan(std::move(r.values));
  ValidityMask mask = validity_and(r.validity, validity_from_f64_not_nan(r.values));
  return column_from_f64_vec_and_mask(std::move(r.values), std::move(mask));
}

Column float_paths(const Column& left, const Column& right, ArithOp op) {
  const auto lf = column_f64_slice(left), rf = column_f64_slice(right);
  if (lf && rf) return dense_float_arith(*lf, *rf, op);

  if (op <= ArithOp::div && dot::avx2_enabled()) {
    const auto li = column_i64_slice(left), ri = column_i64_slice(right);
    const std::uint64_t n = column_len(left);
    if (n < kMixedKernelMax) {
      std::optional<dot::F64Collected> r;
      auto mixed = [op](std::span<const double> f, std::span<const std::int64_t> i, bool int_on_left) {
        switch (op) {
          case ArithOp::add: return dot::add_f64_i64_collect(f, i, int_on_left);
          case ArithOp::sub: return dot::sub_f64_i64_collect(f, i, int_on_left);
          case ArithOp::mul: return dot::mul_f64_i64_collect(f, i, int_on_left);
          default: return dot::div_f64_i64_collect(f, i, int_on_left);
        }
      };
      if (lf && ri && lf->size() == ri->size()) {
        r = mixed(*lf, *ri, false);
      } else if (li && rf && li->size() == rf->size()) {
        r = mixed(*rf, *li, true);
      } else if (op == ArithOp::div && li && ri && li->size() == ri->size()) {
        r = dot::div_i64_i64_collect(*li, *ri);
      }
      if (r) return column_from_f64_vec_hinted(std::move(r->values), r->any_nan);
    }
  }

  const auto lc = dense_f64_operand(left);
  const auto rc = lc ? dense_f64_operand(right) : std::nullopt;
  if (lc && rc) return dense_float_arith(lc->span(), rc->span(), op);

  return masked_float_arith(left, right, op);
}

// ---- generic path ----

// Whether a present value becomes Int64 0 by scalar_into_dtype; conversion failures
// count as no.
bool converts_to_int_zero(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Int64: return v.as_int64() == 0;
    case ScalarTag::Bool: return !v.as_bool();
    case ScalarTag::Float64: return std::fabs(v.as_f64()) < 1.0;  // truncated toward zero
    case ScalarTag::Timedelta64: return v.as_timedelta_ns() == 0;
    case ScalarTag::Datetime64: return v.as_datetime_ns() == 0;
    case ScalarTag::Utf8:
      // Texts read as the Int64 cast reads them, without throwing per row.
      if (const auto i = types::text_into_int64(v.as_utf8())) return *i == 0;
      return false;
    default: return false;
  }
}

Column generic_arith(const Column& left, const Column& right, ArithOp op, DType c) {
  if ((c.is(DTypeKind::Int64) && op == ArithOp::floordiv) ||
      (op == ArithOp::mod && !right.dtype().is(DTypeKind::Bool))) {
    for (const Scalar& v : column_values(right)) {
      if (v.is_missing()) continue;
      if (converts_to_int_zero(v)) {
        c = DType(DTypeKind::Float64);
        break;
      }
    }
  }
  return column_new(c, scalar_pairs_collect(column_values(left), column_values(right), op, c));
}

bool is_nan_kind(const Scalar& v) {
  return (v.is(ScalarTag::Float64) && std::isnan(v.as_f64())) ||
         (v.is(ScalarTag::Null) && v.null_kind() == types::NullKind::NaN);
}

std::int64_t as_int64(const Scalar& v) {
  const Scalar i = types::scalar_into_dtype(v, DType(DTypeKind::Int64));
  QV_CHECK(i.is(ScalarTag::Int64), "Int64 conversion yields an Int64 value");
  return i.as_int64();
}

}  // namespace

// ---- column arithmetic ----

Column column_binary_arith(const Column& left, const Column& right, ArithOp op) {
  const std::uint64_t n = column_len(left), rn = column_len(right);
  if (n != rn) throw ColumnError::length_mismatch(n, rn);
  if (auto t = time_arith(left, right, op)) return std::move(*t);
  const DType c = result_dtype(left.dtype(), right.dtype(), op);
  if (c.is(DTypeKind::Int64)) {
    if (auto r = int_paths(left, right, op, c)) return std::move(*r);
  } else if (c.is(DTypeKind::Float64)) {
    return float_paths(left, right, op);
  }
  return generic_arith(left, right, op, c);
}

Column column_binary_mod(const Column& left, const Column& right) {
  return column_binary_arith(left, right, ArithOp::mod);
}

Column column_binary_pow(const Column& left, const Column& right) {
  return column_binary_arith(left, right, ArithOp::pow);
}

// ---- array helpers ----

std::optional<I64WithMask> int_binary_arith(std::span<const std::int64_t> l, std::span<const std::int64_t> r,
                                            const ValidityMask& lmask, const ValidityMask& rmask, ArithOp op) {
  if (op == ArithOp::div || op == ArithOp::pow) return std::nullopt;
  const bool divides = op == ArithOp::mod || op == ArithOp::floordiv;
  if (divides) {
    for (std::uint64_t i = 0; i < r.size(); ++i)
      if (r[i] == 0 && validity_is_valid(rmask, i)) return std::nullopt;
  }
  ValidityMask mask = validity_and(lmask, rmask);
  const std::uint64_t n = l.size(), m = std::min(l.size(), r.size());
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(n);
  const bool all = validity_all_valid(mask);
  const std::span<std::int64_t> o = std::span(out).first(m);
  const ElementwisePlan plan = divides ? elementwise_fixed_plan(m) : ElementwisePlan{};

  auto run = [&](auto f) {
    elementwise_fill(o, plan, [&](std::span<std::int64_t> chunk, std::uint64_t start) {
      if (all) {
        binary_worker(chunk, start, l, r, f);
      } else {
        i64_masked_binary_worker(chunk, start, l, r, mask, f);
      }
    });
  };
  switch (op) {
    case ArithOp::add: run([](std::int64_t a, std::int64_t b) { return int_wrapping_add(a, b); }); break;
    case ArithOp::sub: run([](std::int64_t a, std::int64_t b) { return int_wrapping_sub(a, b); }); break;
    case ArithOp::mul:
      if (all && dot::avx2_enabled()) {
        std::vector<std::int64_t> p = dot::mul_i64_collect(l.first(m), r.first(m));
        std::copy(p.begin(), p.end(), out.begin());
      } else {
        run([](std::int64_t a, std::int64_t b) { return int_wrapping_mul(a, b); });
      }
      break;
    case ArithOp::mod: run([](std::int64_t a, std::int64_t b) { return int_mod(a, b); }); break;
    default: run([](std::int64_t a, std::int64_t b) { return int_floordiv(a, b); }); break;
  }
  return I64WithMask{std::move(out), std::move(mask)};
}

F64WithMask float_binary_arith_masked(std::span<const double> l, std::span<const double> r,
                                      const ValidityMask& lmask, const ValidityMask& rmask, ArithOp op) {
  ValidityMask mask = validity_and(lmask, rmask);
  const std::uint64_t m = std::min(l.size(), r.size());
  std::vector<double> out = dot::zeroed_f64_vector(l.size());
  with_float_fn(op, [&](auto f) {
    ValidityWordReader valid(mask, 0);
    for (std::uint64_t base = 0; base < m; base += 64) {
      const std::uint64_t count = std::min<std::uint64_t>(64, m - base);
      const std::uint64_t bits = valid.next(count);
      if (bits == low_bits_mask(count)) {
        for (std::uint64_t j = base; j < base + count; ++j) out[j] = f(l[j], r[j]);
      } else if (bits != 0) {
        for (std::uint64_t j = 0; j < count; ++j)
          if ((bits >> j) & 1) out[base + j] = f(l[base + j], r[base + j]);
      }
    }
  });
  if (op == ArithOp::pow && !validity_all_valid(mask)) {
    // 1 ** missing and missing ** 0 are still 1.
    for (std::uint64_t i = 0; i < m; ++i) {
      if (validity_is_valid(mask, i)) continue;
      const double a = validity_is_valid(lmask, i) ? l[i] : kNaN;
      const double b = validity_is_valid(rmask, i) ? r[i] : kNaN;
      const double x = float_pow(a, b);
      if (!std::isnan(x)) {
        out[i] = x;
        validity_set(mask, i, true);
      }
    }
  }
  return F64WithMask{std::move(out), std::move(mask)};
}

std::vector<std::int64_t> int_pow_dense(std::span<const std::int64_t> l, std::span<const std::int64_t> r) {
  const std::uint64_t m = std::min(l.size(), r.size());
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(l.size());
  elementwise_fill(std::span(out).first(m), elementwise_fixed_plan(m),
                   [&](std::span<std::int64_t> chunk, std::uint64_t start) { i64_pow_worker(chunk, start, l, r); });
  return out;
}

std::vector<double> int_divmod_to_float(std::span<const std::int64_t> l, std::span<const std::int64_t> r,
                                        ArithOp op) {
  QV_CHECK(op == ArithOp::mod || op == ArithOp::floordiv, "int_divmod_to_float takes mod or floordiv");
  const std::uint64_t m = std::min(l.size(), r.size());
  std::vector<double> out = dot::zeroed_f64_vector(m);
  for (std::uint64_t i = 0; i < m; ++i) {
    const std::int64_t a = l[i], b = r[i];
    if (b != 0) {
      out[i] = static_cast<double>(op == ArithOp::mod ? int_mod(a, b) : int_floordiv(a, b));
    } else if (op == ArithOp::mod) {
      out[i] = kNaN;
    } else {
      out[i] = a > 0 ? kInf : a < 0 ? -kInf : kNaN;
    }
  }
  return out;
}

bool contains_zero(std::span<const std::int64_t> values) {
  bool zero = false;
  for (const std::int64_t v : values) zero |= v == 0;
  return zero;
}

Scalar scalar_pair_arith(const Scalar& a, const Scalar& b, ArithOp op, const DType& result) {
  if (a.is_missing() || b.is_missing()) {
    if (is_nan_kind(a) || is_nan_kind(b)) return Scalar::null(types::NullKind::NaN);
    return types::dtype_missing_scalar(result);
  }
  if (!is_int_result(result)) {
    const double x = types::scalar_to_number_or_text(a);
    const double y = types::scalar_to_number_or_text(b);
    return Scalar::float64(float_apply(op, x, y));
  }
  const std::int64_t x = as_int64(a), y = as_int64(b);
  switch (op) {
    case ArithOp::add: return Scalar::int64(int_wrapping_add(x, y));
    case ArithOp::sub: return Scalar::int64(int_wrapping_sub(x, y));
    case ArithOp::mul: return Scalar::int64(int_wrapping_mul(x, y));
    case ArithOp::mod: return Scalar::int64(y == 0 ? 0 : int_mod(x, y));
    case ArithOp::floordiv: return Scalar::int64(y == 0 ? 0 : int_floordiv(x, y));
    case ArithOp::pow:
      if (y < 0) throw ColumnError::negative_integer_power();
      return Scalar::int64(int_wrapping_pow(x, y));
    case ArithOp::div: break;
  }
  // An integer result dtype never comes with true division.
  QV_PANIC("integer arithmetic has no true division");
}

std::vector<Scalar> scalar_pairs_collect(std::span<const Scalar> left, std::span<const Scalar> right, ArithOp op,
                                         const DType& result) {
  const std::uint64_t n = std::min(left.size(), right.size());
  std::vector<Scalar> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(scalar_pair_arith(left[i], right[i], op, result));
  return out;
}

}  // namespace qv::columnar
