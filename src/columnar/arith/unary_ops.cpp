#include "columnar/arith/unary_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/element_services.h"
#include "columnar/gather/gather.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/typed_column_views.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/output_buffer.h"
#include "types/scalar_convert.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::ScalarTag;
using arith_detail::fail_non_numeric;
using arith_detail::nan_coded_buffer;

namespace {

// The fixed elementwise gate: parallel from this many rows, with at most this many
// workers (the elementwise knobs do not apply here).
constexpr std::uint64_t kFixedParMin = 200'000;
constexpr std::uint64_t kFixedMaxWorkers = 8;

enum class Unary : std::uint8_t { Abs, Negate };

double round_scaled(double x, double scale) { return std::rint(x * scale) / scale; }

float round_f32_one(double x, float scale32) {
  constexpr float kTwo23 = 8388608.0f;
  float y = static_cast<float>(x) * scale32;
  // Adding and removing 2^23 rounds to a whole number, ties to even.
  if (std::fabs(y) < kTwo23) y = std::copysign((std::fabs(y) + kTwo23) - kTwo23, y);
  return y / scale32;
}

// Workers under the fixed gate; 1 means one loop on the calling thread.
std::uint64_t fixed_gate_workers(std::uint64_t n) {
  if (n < kFixedParMin) return 1;
  const std::uint64_t hw = worker_pool_size();  // 1 in serial mode
  return hw < 2 ? 1 : std::min(hw, kFixedMaxWorkers);
}

// op over every value into a new vector: disjoint chunks on scoped workers when the
// fixed gate opens, else one loop. Both give the same values.
template <class Op>
std::vector<double> map_f64_gated(std::span<const double> x, Op op) {
  std::vector<double> out = dot::zeroed_f64_vector(x.size());
  const auto into = [op](std::span<double> o, std::span<const double> in) {
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = op(in[i]);
  };
  const std::uint64_t workers = fixed_gate_workers(x.size());
  if (workers < 2) {
    into(out, x);
  } else {
    par_chunks_zip(x, std::span<double>(out), ceil_div(x.size(), workers), into);
  }
  return out;
}

// op over every value into a new vector, on the calling thread.
template <class Op>
std::vector<double> map_f64_serial(std::span<const double> x, Op op) {
  std::vector<double> out = dot::zeroed_f64_vector(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = op(x[i]);
  return out;
}

// An all-valid Float64 result over `values`; it is marked NaN-free only when the
// input was known to be, since an all-valid column may still hold NaN values.
Column all_valid_f64_result(std::vector<double> values, const Column& input, FiniteHint hint) {
  const std::uint64_t n = values.size();
  const bool nan_free = nan_coded_buffer(input) != nullptr || column_finite_hint(input) == FiniteHint::Finite;
  auto data = share_vec(std::move(values));
  StoragePtr storage = nan_free ? f64_buffer_storage(std::move(data), hint)
                                : f64_buffer_storage_maybe_nan(std::move(data), hint);
  return Column(DType(DTypeKind::Float64), std::move(storage), validity_new_all_valid(n));
}

Column with_narrow_width(Column column, NarrowWidth width) {
  ColumnParts p = std::move(column).into_parts();
  p.narrow_width = width;
  return Column(std::move(p));
}

std::int64_t abs_wrap(std::int64_t x) {
  const auto u = static_cast<std::uint64_t>(x);
  return static_cast<std::int64_t>(x < 0 ? 0 - u : u);
}
std::int64_t negate_wrap(std::int64_t x) { return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)); }

// The materialised values mapped row by row; the first value without a result fails.
Column unary_scalars(const Column& column, Unary op) {
  const bool neg = op == Unary::Negate;
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
        out.push_back(v);
        break;
      case ScalarTag::Bool:
        if (neg) fail_non_numeric(v, column);
        out.push_back(v);
        break;
      case ScalarTag::Int64:
        out.push_back(Scalar::int64(neg ? negate_wrap(v.as_int64()) : abs_wrap(v.as_int64())));
        break;
      case ScalarTag::Float64: {
        const double x = v.as_f64();
        out.push_back(std::isnan(x) ? v : Scalar::float64(neg ? -x : std::fabs(x)));
        break;
      }
      case ScalarTag::Timedelta64: {
        const std::int64_t ns = v.as_timedelta_ns();
        // NaT is the smallest int64, so every other value has an exact abs and negation.
        if (ns == types::kNaT) {
          out.push_back(v);
        } else {
          out.push_back(Scalar::timedelta64(neg ? -ns : (ns < 0 ? -ns : ns)));
        }
        break;
      }
      case ScalarTag::Datetime64:
        if (v.as_datetime_ns() != types::kNaT) fail_non_numeric(v, column);
        out.push_back(v);
        break;
      case ScalarTag::Period:
        if (v.as_period().ordinal != types::kNaT) fail_non_numeric(v, column);
        out.push_back(v);
        break;
      default:
        fail_non_numeric(v, column);
    }
  }
  return column_new(column.dtype(), std::move(out));
}

Column column_unary(const Column& column, Unary op) {
  const bool neg = op == Unary::Negate;
  const auto flip = [](double x) { return -x; };
  const auto clear = [](double x) { return std::fabs(x); };

  if (auto x = column_i64_slice(column)) return column_from_i64_vec(neg ? i64_negated_values(*x) : abs_i64_values(*x));

  if (auto x = column_f64_slice(column)) {
    // Both operations keep finiteness, so the input's hint carries over.
    std::vector<double> out = neg ? map_f64_serial(*x, flip) : map_f64_serial(*x, clear);
    return all_valid_f64_result(std::move(out), column, column_finite_hint(column));
  }

  if (const F64Buffer* b = nan_coded_buffer(column)) {
    const auto values = std::span<const double>(*b->data);
    SharedBuf<double> out = neg ? f64_negated_range_shared(values, 0, values.size()) : fabs_f64_arc(values);
    return Column(DType(DTypeKind::Float64), f64_buffer_storage(std::move(out), finite_hint_of(b->finite)),
                  column.validity());
  }

  if (auto fv = column_f64_with_validity(column)) {
    std::vector<double> out = neg ? map_f64_gated(fv->values, flip) : map_f64_gated(fv->values, clear);
    return column_from_f64_vec_with_validity(std::move(out), *fv->validity);
  }

  if (auto iv = column_i64_with_validity(column))
    return column_from_i64_vec_with_validity(neg ? i64_negated_values(iv->values) : abs_i64_values(iv->values),
                                             *iv->validity);

  return unary_scalars(column, op);
}

// Whether rounding at a scale of at least 1 leaves every value as it is: infinities,
// and whole numbers whose scaled product cannot overflow.
bool rounding_keeps_values(std::span<const double> x, double scale) {
  const double limit = std::numeric_limits<double>::max() / scale;
  for (double v : x) {
    if (std::isinf(v)) continue;
    if (!(v == std::trunc(v))) return false;  // NaN or a fraction
    if (v != 0.0 && std::fabs(v) > limit) return false;
  }
  return true;
}

// Float64 columns tagged float32 round in single precision; none when the scale does
// not fit a float or the values have no typed form.
std::optional<Column> round_f32_tagged(const Column& column, std::int32_t decimals) {
  if (!column.dtype().is(DTypeKind::Float64) || column.narrow_width() != NarrowWidth::Float32) return std::nullopt;
  const auto scale32 = static_cast<float>(pow10_scale(decimals));
  if (std::isinf(scale32) || scale32 == 0.0f) return std::nullopt;
  const auto fv = column_f64_with_validity(column);
  if (!fv) return std::nullopt;
  if (nan_coded_buffer(column)) {
    StoragePtr storage = f64_buffer_storage(round_f32_scaled_arc(fv->values, scale32), FiniteHint::Unknown);
    return with_narrow_width(Column(DType(DTypeKind::Float64), std::move(storage), column.validity()),
                             NarrowWidth::Float32);
  }
  std::vector<double> out = map_f64_serial(fv->values, [scale32](double x) { return double{round_f32_one(x, scale32)}; });
  return with_narrow_width(column_from_f64_vec_with_validity(std::move(out), *fv->validity), NarrowWidth::Float32);
}

Column round_int64(const Column& column, std::int32_t decimals) {
  if (decimals >= 0) return column_clone(column);
  const auto one = [decimals](std::int64_t v) { return round_i64_to_pow10(v, decimals); };
  if (auto x = column_i64_slice(column)) {
    std::vector<std::int64_t> out = dot::zeroed_i64_vector(x->size());
    std::transform(x->begin(), x->end(), out.begin(), one);
    return column_from_i64_vec(std::move(out));
  }
  if (auto iv = column_i64_with_validity(column)) {
    std::vector<std::int64_t> out = dot::zeroed_i64_vector(iv->values.size());
    std::transform(iv->values.begin(), iv->values.end(), out.begin(), one);
    return column_from_i64_vec_with_validity(std::move(out), *iv->validity);
  }
  return column_new(DType(DTypeKind::Int64), round_int64_scalars(column_values(column), decimals));
}

Column round_scalars(const Column& column, double scale) {
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      out.push_back(v);
      continue;
    }
    const std::optional<double> number = types::scalar_to_number(v);
    // Only a value without a numeric form reaches the throwing conversion.
    const double x = number ? *number : types::scalar_to_number_or_text(v);
    out.push_back(Scalar::float64(round_scaled(x, scale)));
  }
  return column_new(DType(DTypeKind::Float64), std::move(out));
}

Column round_float(const Column& column, std::int32_t decimals) {
  const double scale = pow10_scale(decimals);
  const bool usable_scale = std::isfinite(scale) && scale != 0.0;
  const auto round_one = [scale](double x) { return round_scaled(x, scale); };

  if (auto x = column_f64_slice(column)) {
    if (decimals >= 0 && !std::isinf(scale) && rounding_keeps_values(*x, scale)) return column_clone(column);
    std::vector<double> out = map_f64_serial(*x, round_one);
    if (usable_scale) return all_valid_f64_result(std::move(out), column, FiniteHint::Unknown);
    // Every value is NaN now: the rows come out missing.
    return column_from_f64_vec_hinted(std::move(out), true);
  }

  if (const F64Buffer* b = nan_coded_buffer(column); b && usable_scale) {
    StoragePtr storage = f64_buffer_storage(round_f64_scaled_arc(*b->data, scale), FiniteHint::Unknown);
    return Column(DType(DTypeKind::Float64), std::move(storage), column.validity());
  }

  if (auto fv = column_f64_with_validity(column))
    return column_from_f64_vec_with_validity(map_f64_gated(fv->values, round_one), *fv->validity);

  return round_scalars(column, scale);
}

}  // namespace

Column column_abs(const Column& column) { return column_unary(column, Unary::Abs); }

Column column_negate(const Column& column) { return column_unary(column, Unary::Negate); }

Column column_round(const Column& column, std::int32_t decimals) {
  if (auto tagged = round_f32_tagged(column, decimals)) return std::move(*tagged);
  Column result = column.dtype().is(DTypeKind::Bool)    ? column_clone(column)
                  : column.dtype().is(DTypeKind::Int64) ? round_int64(column, decimals)
                                                        : round_float(column, decimals);
  return column_storage_code_rebuild(column_finish_like(std::move(result), column));
}

std::vector<std::int64_t> abs_i64_values(std::span<const std::int64_t> x) {
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = abs_wrap(x[i]);
  return out;
}

SharedBuf<double> fabs_f64_arc(std::span<const double> x) {
  return share_vec(map_f64_serial(x, [](double v) { return std::fabs(v); }));
}

SharedBuf<double> round_f64_scaled_arc(std::span<const double> x, double scale) {
  return share_vec(round_f64_scaled_range(x, 0, x.size(), scale));
}

std::vector<double> round_f64_scaled_range(std::span<const double> x, std::uint64_t start, std::uint64_t end,
                                           double scale) {
  if (start > end) panic_range_order(start, end);
  checked_range_end(start, end - start, x.size());
  return map_f64_serial(x.subspan(start, end - start), [scale](double v) { return round_scaled(v, scale); });
}

SharedBuf<double> round_f32_scaled_arc(std::span<const double> x, float scale32) {
  return share_vec(map_f64_serial(x, [scale32](double v) { return double{round_f32_one(v, scale32)}; }));
}

std::vector<Scalar> round_int64_scalars(std::span<const Scalar> values, std::int32_t decimals) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values)
    out.push_back(v.is(ScalarTag::Int64) ? Scalar::int64(round_i64_to_pow10(v.as_int64(), decimals)) : v);
  return out;
}

}  // namespace qv::columnar
