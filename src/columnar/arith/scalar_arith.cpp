#include "columnar/arith/scalar_arith.h"

#include <immintrin.h>

#include <cmath>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/arith/column_arith.h"
#include "columnar/storage/column_build.h"
#include "columnar/arith/column_sqrt.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/arith/elementwise_exec.h"
#include "columnar/arith/int_scalar_arith.h"
#include "columnar/storage/typed_buffers.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using arith_detail::any_nan;
using arith_detail::is_cheap;
using arith_detail::nan_coded;
using arith_detail::zero_missing_rows;

namespace {

// ---- loops shared by the kernels ----

template <class F>
std::vector<double> map_f64(std::span<const double> v, F f) {
  return dot::mapped_vector<double>(v, f);
}

template <class F>
dot::F64Collected map_f64_nan(std::span<const double> v, F f) {
  std::vector<double> out = dot::zeroed_f64_vector(v.size());
  double* __restrict o = out.data();
  const double* __restrict p = v.data();
  bool nan = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double r = f(p[i]);
    o[i] = r;
    nan |= r != r;
  }
  return {std::move(out), nan};
}

// f of each int64 value widened to the nearest float64, with the any-NaN flag.
template <class F>
dot::F64Collected map_f64_nan_i64(std::span<const std::int64_t> v, F f) {
  std::vector<double> out = dot::zeroed_f64_vector(v.size());
  double* __restrict o = out.data();
  const std::int64_t* __restrict p = v.data();
  bool nan = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double r = f(static_cast<double>(p[i]));
    o[i] = r;
    nan |= r != r;
  }
  return {std::move(out), nan};
}

template <class F>
std::vector<std::int64_t> map_i64(std::span<const std::int64_t> v, F f) {
  return dot::mapped_vector<std::int64_t>(v, f);
}

double widen(std::int64_t v) { return static_cast<double>(v); }

// ---- AVX2 bodies: the same one-rounding operations, four lanes at a time ----

__attribute__((target("avx2"))) void div_scalar_avx2(const double* v, double x, bool reflected, double* out,
                                                    std::uint64_t n) {
  const __m256d xv = _mm256_set1_pd(x);
  std::uint64_t i = 0;
  if (reflected) {
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_div_pd(xv, _mm256_loadu_pd(v + i)));
    for (; i < n; ++i) out[i] = x / v[i];
  } else {
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_loadu_pd(v + i), xv));
    for (; i < n; ++i) out[i] = v[i] / x;
  }
}

// (high 32 bits, signed) * 2^32 + (low 32 bits, unsigned): both parts exact, one
// rounding in the sum, so it is the nearest float64 like a plain conversion.
__attribute__((target("avx2"), always_inline)) inline __m256d i64_to_f64_avx2(__m256i v) {
  // 2^84 + (high + 2^31) * 2^32 and 2^52 + low, built from their bit patterns.
  const __m256i hi_bits = _mm256_xor_si256(_mm256_srli_epi64(v, 32), _mm256_set1_epi64x(0x4530000080000000LL));
  const __m256i lo_bits = _mm256_blend_epi32(v, _mm256_set1_epi64x(0x4330000000000000LL), 0xAA);
  const __m256d hi = _mm256_sub_pd(_mm256_castsi256_pd(hi_bits), _mm256_set1_pd(0x1p84 + 0x1p63));
  const __m256d lo = _mm256_sub_pd(_mm256_castsi256_pd(lo_bits), _mm256_set1_pd(0x1p52));
  return _mm256_add_pd(hi, lo);
}

__attribute__((target("avx2"))) void div_i64_f64_avx2(const std::int64_t* v, double x, bool reflected, double* out,
                                                     std::uint64_t n) {
  const __m256d xv = _mm256_set1_pd(x);
  std::uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d d = i64_to_f64_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i)));
    _mm256_storeu_pd(out + i, reflected ? _mm256_div_pd(xv, d) : _mm256_div_pd(d, xv));
  }
  for (; i < n; ++i) out[i] = reflected ? x / widen(v[i]) : widen(v[i]) / x;
}

// ---- choosing kernels ----

// The plain kernels of a finite scalar (non-zero for mul and div).
std::vector<double> plain_f64_scalar(std::span<const double> v, ArithOp op, bool reflected, double x) {
  switch (op) {
    case ArithOp::add: return add_f64_scalar_collect(v, x);
    case ArithOp::sub: return reflected ? rsub_f64_scalar_collect(v, x) : sub_f64_scalar_collect(v, x);
    case ArithOp::mul: return mul_f64_scalar_collect(v, x);
    case ArithOp::div: return div_f64_scalar_collect(v, x, reflected);
    default: break;
  }
  QV_PANIC("plain scalar kernels take add, sub, mul or div");
}

dot::F64Collected nan_f64_scalar(std::span<const double> v, ArithOp op, bool reflected, double x) {
  switch (op) {
    case ArithOp::add: return add_f64_scalar_nan_collect(v, x);
    case ArithOp::sub: return reflected ? rsub_f64_scalar_nan_collect(v, x) : sub_f64_scalar_nan_collect(v, x);
    case ArithOp::mul: return mul_f64_scalar_nan_collect(v, x);
    case ArithOp::div: return reflected ? rdiv_f64_scalar_nan_collect(v, x) : div_f64_scalar_nan_collect(v, x);
    default: break;
  }
  QV_PANIC("NaN-tracking scalar kernels take add, sub, mul or div");
}

SharedBuf<double> arc_f64_scalar(std::span<const double> v, ArithOp op, bool reflected, double x) {
  switch (op) {
    case ArithOp::add: return add_f64_scalar_arc(v, x);
    case ArithOp::sub: return reflected ? rsub_f64_scalar_arc(v, x) : sub_f64_scalar_arc(v, x);
    case ArithOp::mul: return mul_f64_scalar_arc(v, x);
    case ArithOp::div: return div_f64_scalar_arc(v, x, reflected);
    default: break;
  }
  QV_PANIC("shared-buffer scalar kernels take add, sub, mul or div");
}

Column f64_buffer_column(SharedBuf<double> values, ValidityMask mask) {
  return Column(DType(DTypeKind::Float64), f64_buffer_storage(std::move(values), FiniteHint::Unknown),
                std::move(mask));
}

// g(f(v), x), or g(x, f(v)) when reflected, over the fixed elementwise gate; each
// worker also looks for a NaN in the chunk it wrote, so no serial scan follows.
template <class G>
dot::F64Collected int_float_map(std::span<const std::int64_t> v, bool reflected, double x, G g) {
  std::vector<double> out = dot::zeroed_f64_vector(v.size());
  const std::span<double> o(out);
  const std::uint32_t nan =
      elementwise_run(v.size(), elementwise_fixed_plan(v.size()), [&](std::uint64_t s, std::uint64_t e) {
        const std::int64_t* p = v.data();
        if (reflected) {
          for (std::uint64_t k = s; k < e; ++k) o[k] = g(x, widen(p[k]));
        } else {
          for (std::uint64_t k = s; k < e; ++k) o[k] = g(widen(p[k]), x);
        }
        bool found = false;
        for (std::uint64_t k = s; k < e; ++k) found |= o[k] != o[k];
        return static_cast<std::uint32_t>(found);
      });
  return {std::move(out), nan != 0};
}

// C pow of every value by e with the any-NaN flag, found by the workers as they write.
dot::F64Collected c_pow_values(std::span<const double> values, double e) {
  std::vector<double> out = dot::zeroed_f64_vector(values.size());
  const std::span<double> o(out);
  const std::uint32_t nan =
      elementwise_run(values.size(), elementwise_fixed_plan(values.size()), [&](std::uint64_t s, std::uint64_t end) {
        f64_pow_scalar_worker(o.subspan(s, end - s), s, values, e);
        bool found = false;
        for (std::uint64_t k = s; k < end; ++k) found |= o[k] != o[k];
        return static_cast<std::uint32_t>(found);
      });
  return {std::move(out), nan != 0};
}

bool is_pow_special(double e) { return e == 2.0 || e == -1.0 || e == 0.5; }

// float_pow_scalar_values with the any-NaN flag.
dot::F64Collected pow_values_nan(std::span<const double> values, double e) {
  if (!is_pow_special(e)) return c_pow_values(values, e);
  std::vector<double> r = float_pow_scalar_values(values, e);
  const bool nan = any_nan(r);
  return {std::move(r), nan};
}

// ---- Int64 column, Int64 scalar ----

std::optional<Column> int_int_arith(std::span<const std::int64_t> v, ArithOp op, bool reflected, std::int64_t s) {
  switch (op) {
    case ArithOp::add: return column_from_i64_vec(add_i64_scalar_collect(v, s));
    case ArithOp::sub:
      return column_from_i64_vec(reflected ? rsub_i64_scalar_collect(v, s) : sub_i64_scalar_collect(v, s));
    case ArithOp::mul: return column_from_i64_vec(mul_i64_scalar_collect(v, s));
    case ArithOp::div: return int_values_float_scalar_arith(v, ArithOp::div, reflected, widen(s));
    case ArithOp::pow:
      if (!reflected) {
        if (s < 0) return std::nullopt;
        return column_from_i64_vec(int_pow_scalar_values(v, s));
      }
      for (const std::int64_t e : v)
        if (e < 0) return std::nullopt;
      return column_from_i64_vec(rpow_i64_scalar_collect(s, v));
    case ArithOp::mod:
    case ArithOp::floordiv:
      if (!reflected) {
        if (s == 0) return std::nullopt;
        return column_from_i64_vec(int_divmod_by_scalar(v, s, op));
      }
      if (contains_zero(v)) return std::nullopt;
      return column_from_i64_vec(int_scalar_values_map(s, v, op));
  }
  return std::nullopt;
}

// ---- Float64 column ----

std::optional<Column> float_scalar_arith(const Column& column, ArithOp op, bool reflected, double x) {
  const auto values = column_f64_slice(column);
  if (!values) return float_column_scalar_arith_masked(column, op, reflected, x);
  if (!is_cheap(op)) return std::nullopt;  // mod, floordiv and a reflected pow
  if (std::isfinite(x) && (x != 0 || op == ArithOp::add || op == ArithOp::sub))
    return column_from_f64_vec_dense(plain_f64_scalar(*values, op, reflected, x));
  dot::F64Collected r = nan_f64_scalar(*values, op, reflected, x);
  if (!r.any_nan) return column_from_f64_vec_dense(std::move(r.values));
  // A NaN the input already held would become missing too: not this path's call.
  if (any_nan(*values)) return std::nullopt;
  return column_from_f64_vec(std::move(r.values));
}

std::optional<Column> float_pow_column(const Column& column, double x) {
  const bool special = x == 2.0 || x == -1.0;
  if (const auto values = column_f64_slice(column)) {
    if (x == 0.5) {
      try {
        return column_sqrt(column);
      } catch (const qv::Error&) {
        return std::nullopt;
      }
    }
    // Squares and reciprocals of non-NaN values are never NaN: no scan.
    if (special) return column_from_f64_vec_dense(float_pow_scalar_values(*values, x));
    dot::F64Collected r = pow_values_nan(*values, x);
    if (!r.any_nan) return column_from_f64_vec_dense(std::move(r.values));
    return column_from_f64_vec_flagged(std::move(r.values), true, false);
  }
  const auto fv = column_f64_with_validity(column);
  if (!fv) return std::nullopt;
  if (nan_coded(column)) {
    // Missing rows hold NaN and stay NaN under every power here.
    SharedBuf<double> r = x == 2.0    ? square_f64_arc(fv->values)
                          : x == -1.0 ? recip_f64_arc(fv->values)
                          : x == 0.5  ? sqrt_f64_arc(fv->values)
                                      : share_vec(float_pow_scalar_values(fv->values, x));
    ValidityMask mask = special ? column.validity() : validity_from_f64_not_nan(*r);
    return f64_buffer_column(std::move(r), std::move(mask));
  }
  ValidityMask m = column_validity_nan_missing(column);
  if (!validity_all_valid(m)) {
    std::vector<double> r = float_pow_scalar_values(fv->values, x);
    zero_missing_rows(r, m);
    ValidityMask mask = validity_and(m, validity_from_f64_not_nan(r));
    return column_from_f64_vec_and_mask(std::move(r), std::move(mask));
  }
  dot::F64Collected r = pow_values_nan(fv->values, x);
  if (r.any_nan) return column_from_f64_vec(std::move(r.values));
  return column_from_f64_vec_dense(std::move(r.values));
}

template <class G>
dot::F64Collected int_float_loop(std::span<const std::int64_t> v, bool reflected, double x, G g) {
  if (reflected) return map_f64_nan_i64(v, [x, g](double a) { return g(x, a); });
  return map_f64_nan_i64(v, [x, g](double a) { return g(a, x); });
}

}  // namespace

// ---- entry ----

std::optional<Column> column_scalar_arith(const Column& column, const Scalar& scalar, ArithOp op, bool reflected) {
  const DType& dtype = column.dtype();
  if (dtype.is(DTypeKind::Int64)) {
    if (!scalar.is(ScalarTag::Float64) && !scalar.is(ScalarTag::Int64)) return std::nullopt;
    const auto v = column_i64_slice(column);
    if (!v) return std::nullopt;
    if (scalar.is(ScalarTag::Float64)) return int_values_float_scalar_arith(*v, op, reflected, scalar.as_f64());
    return int_int_arith(*v, op, reflected, scalar.as_int64());
  }
  if (dtype.is(DTypeKind::Float64) && (scalar.is(ScalarTag::Int64) || scalar.is(ScalarTag::Float64))) {
    const double x = types::scalar_to_number_or_text(scalar);
    if (std::isnan(x)) return std::nullopt;
    if (op == ArithOp::pow && !reflected) {
      if (x == 0) return std::nullopt;
      return float_pow_column(column, x);
    }
    return float_scalar_arith(column, op, reflected, x);
  }
  return std::nullopt;
}

Column int_values_float_scalar_arith(std::span<const std::int64_t> values, ArithOp op, bool reflected, double x) {
  const bool plain = std::isfinite(x) && (x != 0 || op == ArithOp::add || op == ArithOp::sub);
  if (is_cheap(op)) {
    if (plain && op == ArithOp::div && dot::avx2_enabled())
      return column_from_f64_vec_hinted(div_i64_f64_scalar_collect(values, x, reflected), false);
    dot::F64Collected r;
    switch (op) {
      case ArithOp::add: r = int_float_loop(values, false, x, [](double a, double b) { return b + a; }); break;
      case ArithOp::sub: r = int_float_loop(values, reflected, x, float_sub); break;
      case ArithOp::mul: r = int_float_loop(values, false, x, float_mul); break;
      default: r = int_float_loop(values, reflected, x, float_div); break;
    }
    // Plain cases cannot make a NaN out of an integer.
    return column_from_f64_vec_hinted(std::move(r.values), !plain && r.any_nan);
  }
  dot::F64Collected r;
  switch (op) {
    case ArithOp::mod: r = int_float_map(values, reflected, x, float_mod); break;
    case ArithOp::floordiv: r = int_float_map(values, reflected, x, float_floordiv); break;
    default:
      r = reflected ? int_float_map(values, true, x, float_pow) : int_float_map(values, false, x, float_pow_special);
      break;
  }
  return column_from_f64_vec_hinted(std::move(r.values), r.any_nan);
}

std::optional<Column> float_column_scalar_arith_masked(const Column& column, ArithOp op, bool reflected, double x) {
  if (!std::isfinite(x) || !is_cheap(op)) return std::nullopt;
  if (x == 0 && (op == ArithOp::mul || op == ArithOp::div)) return std::nullopt;
  const auto fv = column_f64_with_validity(column);
  if (!fv) return std::nullopt;
  if (nan_coded(column)) return f64_buffer_column(arc_f64_scalar(fv->values, op, reflected, x), column.validity());
  std::vector<double> r = plain_f64_scalar(fv->values, op, reflected, x);
  // A NaN here came from an input NaN, which is missing; stored values of missing rows are 0.0.
  for (double& y : r)
    if (y != y) y = 0.0;
  zero_missing_rows(r, *fv->validity);
  ValidityMask mask = any_nan(fv->values) ? validity_and(*fv->validity, validity_from_f64_not_nan(fv->values))
                                          : *fv->validity;
  return column_from_f64_vec_with_validity(std::move(r), std::move(mask));
}

std::vector<double> float_pow_scalar_values(std::span<const double> values, double e) {
  if (e == 2.0) return map_f64(values, [](double v) { return v * v; });
  if (e == -1.0) return map_f64(values, [](double v) { return 1.0 / v; });
  if (e == 0.5) {
    if (dot::avx2_enabled()) return sqrt_f64_flagged_collect(values).values;
    return map_f64(values, [](double v) { return std::sqrt(v); });
  }
  return c_pow_values(values, e).values;
}

double float_pow_special(double v, double e) {
  if (e == 2.0) return v * v;
  if (e == 0.5) return std::sqrt(v);
  if (e == -1.0) return 1.0 / v;
  return std::pow(v, e);
}

// ---- kernels ----

std::vector<std::int64_t> add_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s) {
  return map_i64(v, [s](std::int64_t a) { return int_wrapping_add(a, s); });
}
std::vector<std::int64_t> sub_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s) {
  return map_i64(v, [s](std::int64_t a) { return int_wrapping_sub(a, s); });
}
std::vector<std::int64_t> rsub_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s) {
  return map_i64(v, [s](std::int64_t a) { return int_wrapping_sub(s, a); });
}
std::vector<std::int64_t> mul_i64_scalar_collect(std::span<const std::int64_t> v, std::int64_t s) {
  return map_i64(v, [s](std::int64_t a) { return int_wrapping_mul(a, s); });
}

std::vector<double> add_f64_scalar_collect(std::span<const double> v, double x) {
  return map_f64(v, [x](double a) { return a + x; });
}
std::vector<double> sub_f64_scalar_collect(std::span<const double> v, double x) {
  return map_f64(v, [x](double a) { return a - x; });
}
std::vector<double> rsub_f64_scalar_collect(std::span<const double> v, double x) {
  return map_f64(v, [x](double a) { return x - a; });
}
std::vector<double> mul_f64_scalar_collect(std::span<const double> v, double x) {
  return map_f64(v, [x](double a) { return a * x; });
}
std::vector<double> div_f64_scalar_collect(std::span<const double> v, double x, bool reflected) {
  if (dot::avx2_enabled()) {
    std::vector<double> out = dot::zeroed_f64_vector(v.size());
    div_scalar_avx2(v.data(), x, reflected, out.data(), v.size());
    return out;
  }
  if (reflected) return map_f64(v, [x](double a) { return x / a; });
  return map_f64(v, [x](double a) { return a / x; });
}

dot::F64Collected add_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return a + x; });
}
dot::F64Collected sub_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return a - x; });
}
dot::F64Collected rsub_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return x - a; });
}
dot::F64Collected mul_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return a * x; });
}
dot::F64Collected div_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return a / x; });
}
dot::F64Collected rdiv_f64_scalar_nan_collect(std::span<const double> v, double x) {
  return map_f64_nan(v, [x](double a) { return x / a; });
}

SharedBuf<double> add_f64_scalar_arc(std::span<const double> v, double x) {
  return share_vec(add_f64_scalar_collect(v, x));
}
SharedBuf<double> sub_f64_scalar_arc(std::span<const double> v, double x) {
  return share_vec(sub_f64_scalar_collect(v, x));
}
SharedBuf<double> rsub_f64_scalar_arc(std::span<const double> v, double x) {
  return share_vec(rsub_f64_scalar_collect(v, x));
}
SharedBuf<double> mul_f64_scalar_arc(std::span<const double> v, double x) {
  return share_vec(mul_f64_scalar_collect(v, x));
}
SharedBuf<double> div_f64_scalar_arc(std::span<const double> v, double x, bool reflected) {
  return share_vec(div_f64_scalar_collect(v, x, reflected));
}
SharedBuf<double> square_f64_arc(std::span<const double> v) {
  return share_vec(map_f64(v, [](double a) { return a * a; }));
}
SharedBuf<double> recip_f64_arc(std::span<const double> v) {
  return share_vec(map_f64(v, [](double a) { return 1.0 / a; }));
}

std::vector<double> div_i64_f64_scalar_collect(std::span<const std::int64_t> v, double x, bool reflected) {
  std::vector<double> out = dot::zeroed_f64_vector(v.size());
  if (dot::avx2_enabled()) {
    div_i64_f64_avx2(v.data(), x, reflected, out.data(), v.size());
  } else if (reflected) {
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = x / widen(v[i]);
  } else {
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = widen(v[i]) / x;
  }
  return out;
}

}  // namespace qv::columnar
