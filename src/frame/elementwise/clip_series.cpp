// Clip of one Series: scalar bounds (typed Float64 / Int64 roads, then per value), temporal
// bounds, bound Series, and the engine square root the ufunc protocol answers with.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <atomic>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_column_views.h"
#include "dot_kernel/output_buffer.h"
#include "frame/binary/scalar_kernels.h"
#include "frame/binary/series_arith.h"
#include "frame/elementwise/clip_ops.h"
#include "frame/elementwise/series_astype_width.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_utils.h"
#include "index/index_meta.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace clip_series_local {

using columnar::column_dtype;
using columnar::column_len;
using columnar::column_values;
using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;

constexpr double kTwo63 = 9223372036854775808.0;

bool is_integral(double v) { return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) <= kTwo63; }

// Truncation; 2^63 saturates to the largest 64-bit integer.
std::int64_t to_i64_saturating(double v) {
  if (v >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t clamp_i64(std::int64_t v, std::optional<std::int64_t> lo, std::optional<std::int64_t> hi) {
  if (lo && v < *lo) v = *lo;
  if (hi && v > *hi) v = *hi;
  return v;
}

double clamp_f64(double v, std::optional<double> lo, std::optional<double> hi) {
  if (lo) v = std::max(v, *lo);
  if (hi) v = std::min(v, *hi);
  return v;
}

bool int_values_fit_width(const Column& column, NarrowWidth w) {
  if (w == NarrowWidth::Float32) return column_len(column) == 0;
  const auto [lo, hi] = types::narrow_int_range(w);
  if (auto slice = columnar::column_i64_slice(column)) {
    for (std::int64_t v : *slice)
      if (v < lo || v > hi) return false;
    return true;
  }
  for (const Scalar& v : column_values(column))
    if (v.is(ScalarTag::Int64) && (v.as_int64() < lo || v.as_int64() > hi)) return false;
  return true;
}

// The source's narrow width back on a result that kept its 64-bit kind and whose values fit.
Series cast_back_to_source_dtype(const Series& source, Series result) {
  const std::optional<NarrowWidth> w = source.values.narrow_width();
  if (!w) return result;
  const types::DType d = column_dtype(result.values);
  if (result.values.narrow_width() == w) return result;
  if (*w == NarrowWidth::Float32) {
    if (!d.is(DTypeKind::Float64) && !d.is(DTypeKind::Float64Nullable)) return result;
    return series_astype_width(result, *w, d.is(DTypeKind::Float64Nullable));
  }
  if (!d.is(DTypeKind::Int64) && !d.is(DTypeKind::Int64Nullable)) return result;
  if (d.is(DTypeKind::Int64) && columnar::column_has_nulls(result.values)) return result;
  if (!int_values_fit_width(result.values, *w)) return result;
  return series_astype_width(result, *w, d.is(DTypeKind::Int64Nullable));
}

// out[i] = fn(in[i]), split over workers as the elementwise scalar kernels split.
template <class In, class Out, class Fn>
void par_map(std::span<const In> in, std::span<Out> out, const Fn& fn) {
  auto body = [&fn](std::span<Out> o, std::span<const In> i) {
    for (std::size_t k = 0; k < o.size(); ++k) o[k] = fn(i[k]);
  };
  const ScalarKernelSplit plan = scalar_kernel_split(in.size(), columnar::worker_pool_size());
  if (plan.parallel()) {
    columnar::par_chunks_zip(in, out, plan.chunk, body);
  } else {
    body(out, in);
  }
}

// par_map into doubles, telling whether some result is NaN.
template <class In, class Fn>
bool par_map_f64(std::span<const In> in, std::span<double> out, const Fn& fn) {
  std::atomic<bool> any_nan{false};
  auto body = [&fn, &any_nan](std::span<double> o, std::span<const In> i) {
    bool nan = false;
    for (std::size_t k = 0; k < o.size(); ++k) {
      o[k] = fn(i[k]);
      nan |= std::isnan(o[k]);
    }
    if (nan) any_nan.store(true, std::memory_order_relaxed);
  };
  const ScalarKernelSplit plan = scalar_kernel_split(in.size(), columnar::worker_pool_size());
  if (plan.parallel()) {
    columnar::par_chunks_zip(in, out, plan.chunk, body);
  } else {
    body(out, in);
  }
  return any_nan.load(std::memory_order_relaxed);
}

// The typed values of a Float64 column with its mask, from whichever backing holds them.
std::optional<columnar::F64WithValidity> f64_view(const Column& column) {
  if (auto slice = columnar::column_f64_slice(column)) return columnar::F64WithValidity{*slice, &column.validity()};
  return columnar::column_f64_with_validity(column);
}

Series with_column(const Series& source, Column column) {
  return series_new(source.name, index::index_clone(source.index), std::move(column));
}

// Typed Float64 road: NaN rows become missing (NaN passes max/min unchanged).
// Bounds here are doubles, NaN for none.
std::optional<Series> clip_f64_typed(const Series& s, double lo, double hi) {
  if (!column_dtype(s.values).is(DTypeKind::Float64)) return std::nullopt;
  auto view = f64_view(s.values);
  if (!view) return std::nullopt;
  const std::uint64_t n = view->values.size();
  std::vector<double> out = dot::zeroed_f64_vector(n);
  const double l = std::isnan(lo) ? -std::numeric_limits<double>::infinity() : lo;
  const double h = std::isnan(hi) ? std::numeric_limits<double>::infinity() : hi;
  const bool any_nan =
      par_map_f64(view->values, std::span<double>(out), [l, h](double v) { return std::min(std::max(v, l), h); });
  if (columnar::validity_all_valid(*view->validity))
    return with_column(s, columnar::column_from_f64_vec_hinted(std::move(out), any_nan));
  columnar::ValidityMask validity = *view->validity;
  columnar::validity_materialize_words(validity);
  for (std::uint64_t i = 0; i < n; ++i)
    if (std::isnan(view->values[i])) columnar::validity_set(validity, i, false);
  return with_column(s, columnar::column_from_f64_vec_with_validity(std::move(out), std::move(validity)));
}

// Dense Int64 road with integral bounds.
std::optional<Series> clip_i64_dense(const Series& s, double lo, double hi) {
  if (!column_dtype(s.values).is(DTypeKind::Int64) || columnar::column_has_nulls(s.values)) return std::nullopt;
  if ((!std::isnan(lo) && !is_integral(lo)) || (!std::isnan(hi) && !is_integral(hi))) return std::nullopt;
  auto slice = columnar::column_i64_slice(s.values);
  if (!slice) return std::nullopt;
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(slice->size());
  const std::int64_t l = std::isnan(lo) ? std::numeric_limits<std::int64_t>::min() : to_i64_saturating(lo);
  const std::int64_t h = std::isnan(hi) ? std::numeric_limits<std::int64_t>::max() : to_i64_saturating(hi);
  par_map(*slice, std::span<std::int64_t>(out), [l, h](std::int64_t v) { return std::min(std::max(v, l), h); });
  return with_column(s, columnar::column_from_i64_vec(std::move(out)));
}

Series clip_by_scalars(const Series& s, std::optional<double> lower_bound, std::optional<double> upper_bound) {
  if (index::index_is_empty(s.index)) return series_clone(s);
  // NaN stands for no bound from here on.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double lower = lower_bound.value_or(kNone), upper = upper_bound.value_or(kNone);
  const bool has_lower = !std::isnan(lower), has_upper = !std::isnan(upper);
  const types::DType dtype = column_dtype(s.values);
  if (dtype.is(DTypeKind::Bool) && !columnar::column_has_nulls(s.values)) {
    bool clips = false;
    for (const Scalar& v : column_values(s.values)) {
      const double x = v.is(ScalarTag::Bool) && v.as_bool() ? 1.0 : 0.0;
      if ((has_lower && x < lower) || (has_upper && x > upper)) {
        clips = true;
        break;
      }
    }
    if (!clips) return series_clone(s);
  }
  // Bounds as given, for the integer-mode scan below.
  const double given_lower = lower, given_upper = upper;
  if (has_lower && has_upper && lower > upper) std::swap(lower, upper);

  if (auto r = clip_f64_typed(s, lower, upper)) return std::move(*r);
  if (auto r = clip_i64_dense(s, lower, upper)) return std::move(*r);

  std::span<const Scalar> values = column_values(s.values);
  bool integer_mode = true;
  double noted = kNone;
  // A bound that is not integral and clips some value turns integer mode off.
  auto scan = [&](double bound, bool is_lower) {
    if (std::isnan(bound) || is_integral(bound)) return;
    for (const Scalar& v : values) {
      if (v.is_missing()) continue;
      const std::optional<double> x = types::scalar_to_number(v);
      if (!x) continue;
      if (is_lower ? *x < bound : *x > bound) {
        integer_mode = false;
        if (std::isnan(noted)) noted = bound;
        return;
      }
    }
  };
  scan(given_lower, true);
  scan(given_upper, false);
  if (dtype.is(DTypeKind::Int64Nullable) && !std::isnan(noted))
    throw FrameError::compatibility_rejected(fmt::format("clip: Invalid value '{}' for dtype Int64", noted));
  if (!dtype.is(DTypeKind::Int64) && !dtype.is(DTypeKind::Int64Nullable)) integer_mode = false;

  std::optional<std::int64_t> ilo, ihi;
  if (integer_mode) {
    if (is_integral(lower)) ilo = to_i64_saturating(lower);
    if (is_integral(upper)) ihi = to_i64_saturating(upper);
  }
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      out.push_back(v);
    } else if (integer_mode && v.is(ScalarTag::Int64)) {
      out.push_back(Scalar::int64(clamp_i64(v.as_int64(), ilo, ihi)));
    } else {
      double x = types::scalar_to_number_or_text(v);
      if (has_lower) x = std::max(x, lower);
      if (has_upper) x = std::min(x, upper);
      out.push_back(Scalar::float64(x));
    }
  }
  if (integer_mode && dtype.is(DTypeKind::Int64Nullable))
    return with_column(s, columnar::column_new(DTypeKind::Int64Nullable, std::move(out)));
  return series_with_values(s, std::move(out));
}

bool shares_index(const Series& s, const Series* bound) {
  return bound == nullptr || index::index_equals(s.index, bound->index);
}

// Dense, missing-free bound values sharing the Series' index, or none.
template <class T>
std::optional<std::span<const T>> dense_bound(const Series* bound);
template <>
std::optional<std::span<const std::int64_t>> dense_bound(const Series* bound) {
  if (!column_dtype(bound->values).is(DTypeKind::Int64) || columnar::column_has_nulls(bound->values))
    return std::nullopt;
  return columnar::column_i64_slice(bound->values);
}
template <>
std::optional<std::span<const double>> dense_bound(const Series* bound) {
  if (!column_dtype(bound->values).is(DTypeKind::Float64) || columnar::column_has_nulls(bound->values))
    return std::nullopt;
  auto slice = columnar::column_f64_slice(bound->values);
  if (!slice) return std::nullopt;
  for (double v : *slice)
    if (std::isnan(v)) return std::nullopt;
  return slice;
}

double clip_f64_element(double v, const double* lo, const double* hi) {
  if (lo && !(v > *lo) && !std::isnan(*lo)) v = *lo;
  if (hi && !(v < *hi) && !std::isnan(*hi)) v = *hi;
  return v;
}

std::optional<Series> clip_by_series_fast(const Series& s, const Series* lower, const Series* upper) {
  const types::DType dtype = column_dtype(s.values);
  const std::uint64_t n = column_len(s.values);
  if (dtype.is(DTypeKind::Int64) && !columnar::column_has_nulls(s.values)) {
    auto values = columnar::column_i64_slice(s.values);
    std::optional<std::span<const std::int64_t>> lo, hi;
    if (lower && !(lo = dense_bound<std::int64_t>(lower))) return std::nullopt;
    if (upper && !(hi = dense_bound<std::int64_t>(upper))) return std::nullopt;
    if (!values) return std::nullopt;
    std::vector<std::int64_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      std::int64_t v = (*values)[i];
      if (lo) v = std::max(v, (*lo)[i]);
      if (hi) v = std::min(v, (*hi)[i]);
      out[i] = v;
    }
    return with_column(s, columnar::column_from_i64_vec(std::move(out)));
  }
  if (!dtype.is(DTypeKind::Float64)) return std::nullopt;
  std::optional<std::span<const double>> lo, hi;
  if (lower && !(lo = dense_bound<double>(lower))) return std::nullopt;
  if (upper && !(hi = dense_bound<double>(upper))) return std::nullopt;
  auto view = f64_view(s.values);
  if (!view) return std::nullopt;
  std::vector<double> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!columnar::validity_is_valid(*view->validity, i)) {
      out[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    out[i] = clip_f64_element(view->values[i], lo ? &(*lo)[i] : nullptr, hi ? &(*hi)[i] : nullptr);
  }
  return with_column(s, columnar::column_from_f64_vec_nan_scan(std::move(out)));
}

std::optional<double> usable_number(const Scalar* v) {
  if (v == nullptr || v->is_missing()) return std::nullopt;
  std::optional<double> x = types::scalar_to_number(*v);
  if (x && std::isnan(*x)) return std::nullopt;
  return x;
}

}  // namespace clip_series_local
}  // namespace

Series series_clip(const Series& series, std::optional<double> lower, std::optional<double> upper) {
  using namespace clip_series_local;
  return cast_back_to_source_dtype(series, clip_by_scalars(series, lower, upper));
}

std::optional<Series> series_clip_temporal(const Series& series, std::optional<std::int64_t> lower,
                                           std::optional<std::int64_t> upper) {
  using namespace clip_series_local;
  const types::DType dtype = column_dtype(series.values);
  const bool is_td = dtype.is(DTypeKind::Timedelta64);
  if (!is_td && !dtype.is(DTypeKind::Datetime64)) return std::nullopt;
  std::vector<Scalar> out;
  out.reserve(column_len(series.values));
  for (const Scalar& v : column_values(series.values)) {
    const bool own = is_td ? v.is(ScalarTag::Timedelta64) : v.is(ScalarTag::Datetime64);
    if (!own || v.is_missing()) {
      out.push_back(v);
      continue;
    }
    const std::int64_t ns = clamp_i64(is_td ? v.as_timedelta_ns() : v.as_datetime_ns(), lower, upper);
    out.push_back(is_td ? Scalar::timedelta64(ns) : Scalar::datetime64(ns));
  }
  return with_column(series, columnar::column_new(dtype, std::move(out)));
}

Series series_clip_by_series(const Series& series, const Series* lower, const Series* upper) {
  using namespace clip_series_local;
  if (shares_index(series, lower) && shares_index(series, upper)) {
    if (auto r = clip_by_series_fast(series, lower, upper)) return std::move(*r);
  }
  auto aligned = [&](const Series* bound) -> std::optional<Series> {
    if (bound == nullptr) return std::nullopt;
    if (index::index_equals(series.index, bound->index)) return series_clone(*bound);
    return align_series_pair(series, *bound, index::JoinHow::Left).second;
  };
  const std::optional<Series> lo = aligned(lower), hi = aligned(upper);
  // Integer bounds left with a missing row (absent labels included) cannot stand for "no bound".
  auto int_with_missing = [](const Series* given, const std::optional<Series>& b) {
    if (!b) return false;
    const types::DType d = column_dtype(given->values);
    return (d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable)) && columnar::column_has_nulls(b->values);
  };
  if (int_with_missing(lower, lo)) throw FrameError::compatibility_rejected("clip: Invalid value '-inf' for dtype Int64");
  if (int_with_missing(upper, hi)) throw FrameError::compatibility_rejected("clip: Invalid value 'inf' for dtype Int64");

  std::span<const Scalar> values = column_values(series.values);
  std::span<const Scalar> lo_values = lo ? column_values(lo->values) : std::span<const Scalar>();
  std::span<const Scalar> hi_values = hi ? column_values(hi->values) : std::span<const Scalar>();
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    const Scalar* l = i < lo_values.size() ? &lo_values[i] : nullptr;
    const Scalar* h = i < hi_values.size() ? &hi_values[i] : nullptr;
    if (v.is_missing()) {
      out.push_back(v);
      continue;
    }
    auto int_or_absent = [](const Scalar* b) {
      return b == nullptr || b->is(ScalarTag::Null) || b->is(ScalarTag::Int64);
    };
    if (v.is(ScalarTag::Int64) && int_or_absent(l) && int_or_absent(h)) {
      std::optional<std::int64_t> il, ih;
      if (l && l->is(ScalarTag::Int64)) il = l->as_int64();
      if (h && h->is(ScalarTag::Int64)) ih = h->as_int64();
      out.push_back(Scalar::int64(clamp_i64(v.as_int64(), il, ih)));
      continue;
    }
    if (v.is(ScalarTag::Utf8)) {
      std::string text = v.as_utf8();
      if (l && l->is(ScalarTag::Utf8) && l->as_utf8() > text) text = l->as_utf8();
      if (h && h->is(ScalarTag::Utf8) && h->as_utf8() < text) text = h->as_utf8();
      out.push_back(Scalar::utf8(std::move(text)));
      continue;
    }
    if (v.is(ScalarTag::Timedelta64)) {
      std::int64_t ns = v.as_timedelta_ns();
      if (l && l->is(ScalarTag::Timedelta64) && !l->is_missing()) ns = std::max(ns, l->as_timedelta_ns());
      if (h && h->is(ScalarTag::Timedelta64) && !h->is_missing()) ns = std::min(ns, h->as_timedelta_ns());
      out.push_back(Scalar::timedelta64(ns));
      continue;
    }
    const std::optional<double> x = types::scalar_to_number(v);
    if (!x) {
      out.push_back(v);
      continue;
    }
    out.push_back(Scalar::float64(clamp_f64(*x, usable_number(l), usable_number(h))));
  }
  return series_with_values(series, std::move(out));
}

Series series_sqrt(const Series& series) {
  using namespace clip_series_local;
  const types::DType dtype = column_dtype(series.values);
  const std::uint64_t n = column_len(series.values);
  std::vector<double> out = dot::zeroed_f64_vector(n);
  if (dtype.is(DTypeKind::Float64)) {
    if (auto view = f64_view(series.values)) {
      const bool any_nan = par_map_f64(view->values, std::span<double>(out), [](double v) { return std::sqrt(v); });
      if (columnar::validity_all_valid(*view->validity))
        return with_column(series, columnar::column_from_f64_vec_hinted(std::move(out), any_nan));
      return with_column(series, columnar::column_from_f64_vec_with_validity(std::move(out), *view->validity));
    }
  }
  if (dtype.is(DTypeKind::Int64)) {
    if (auto slice = columnar::column_i64_slice(series.values)) {
      const bool any_nan =
          par_map_f64(*slice, std::span<double>(out), [](std::int64_t v) { return std::sqrt(static_cast<double>(v)); });
      return with_column(series, columnar::column_from_f64_vec_hinted(std::move(out), any_nan));
    }
  }
  std::span<const Scalar> values = column_values(series.values);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::optional<double> x = values[i].is_missing() ? std::nullopt : types::scalar_to_number(values[i]);
    out[i] = x ? std::sqrt(*x) : std::numeric_limits<double>::quiet_NaN();
  }
  return with_column(series, columnar::column_from_f64_vec_nan_scan(std::move(out)));
}

}  // namespace qv::frame
