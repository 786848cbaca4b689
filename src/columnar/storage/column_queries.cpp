#include "columnar/storage/column_queries.h"

#include <cmath>
#include <limits>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/storage_internal.h"
#include "columnar/gather/gather.h"
#include "columnar/cast/narrow_cast.h"
#include "types/scalar_display.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using storage_detail::any_nan;

namespace {

// The kinds whose mask alone says which rows are missing.
bool mask_decides(const DType& d) {
  switch (d.kind()) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Utf8:
    case DTypeKind::Interval:
      return true;
    default:
      return false;
  }
}

std::uint64_t count_not_nan(std::span<const double> values) {
  std::uint64_t n = 0;
  for (double x : values) n += (x == x);
  return n;
}

bool words_all_set(const ValidityMask& mask) {
  if (mask.has_runs()) return false;
  return validity_all_valid(mask);
}

using IntRange = types::NarrowIntRange;

bool i64_values_fit(const Column& column, IntRange r) {
  if (auto typed = column_i64_slice(column)) {
    bool out = false;
    for (std::int64_t v : *typed) out |= (v < r.lo) | (v > r.hi);
    return !out;
  }
  for (const Scalar& v : column_values(column)) {
    if (v.is(ScalarTag::Int64) && (v.as_int64() < r.lo || v.as_int64() > r.hi)) return false;
  }
  return true;
}

double round_to_f32(double x) {
  if (!std::isfinite(x)) return x;
  return static_cast<double>(static_cast<float>(x));  // out-of-range finite values round to ±inf
}

Column with_width(Column column, std::optional<NarrowWidth> width) {
  ColumnParts p = std::move(column).into_parts();
  p.narrow_width = width;
  return Column(std::move(p));
}

Column rebuild_float32(Column column) {
  if (auto typed = column_f64_slice(column)) {
    bool exact = true;
    for (double x : *typed) exact &= (x != x) || round_to_f32(x) == x;
    if (exact) return column;
  }
  if (auto r = column_round_to_f32(column))
    return with_width(column_retag_like(std::move(*r), column.dtype()), NarrowWidth::Float32);
  std::vector<Scalar> rounded;
  const auto values = column_values(column);
  rounded.reserve(values.size());
  for (const Scalar& v : values)
    rounded.push_back(v.is(ScalarTag::Float64) ? Scalar::float64(round_to_f32(v.as_f64())) : v);
  try {
    return with_width(column_new(column.dtype(), std::move(rounded)), NarrowWidth::Float32);
  } catch (const qv::Error&) {
    return with_width(std::move(column), std::nullopt);
  }
}

}  // namespace

bool column_any_missing(const Column& column) {
  const DType& d = column.dtype();
  if (d.is(DTypeKind::Float64)) {
    if (auto fv = column_f64_with_validity(column))
      return validity_count_invalid(*fv->validity) > 0 || any_nan(fv->values);
    if (auto typed = column_f64_slice(column)) return any_nan(*typed);
  } else if (mask_decides(d)) {
    return validity_count_invalid(column.validity()) > 0;
  }
  for (const Scalar& v : column_values(column))
    if (v.is_missing()) return true;
  return false;
}

std::uint64_t column_present_count(const Column& column) {
  const DType& d = column.dtype();
  if (d.is(DTypeKind::Float64)) {
    if (auto fv = column_f64_with_validity(column)) {
      if (validity_all_valid(*fv->validity)) return count_not_nan(fv->values);
      if (const auto* b = column.storage().get_if<F64Buffer>(); b && b->nan_free == 1)
        return validity_count_valid(*fv->validity);
      return validity_count_valid(validity_and(validity_from_f64_not_nan(fv->values), *fv->validity));
    }
    if (auto typed = column_f64_slice(column)) return count_not_nan(*typed);
  } else if (mask_decides(d)) {
    return validity_count_valid(column.validity());
  }
  std::uint64_t n = 0;
  for (const Scalar& v : column_values(column)) n += !v.is_missing();
  return n;
}

bool column_is_empty(const Column& column) { return column_len(column) == 0; }

Column column_slice_clamped(const Column& column, std::uint64_t start, std::uint64_t count) {
  const std::uint64_t len = column_len(column);
  if (start >= len) return column_new(column.dtype(), {});
  std::uint64_t end = 0;
  if (__builtin_add_overflow(start, count, &end) || end > len) end = len;
  return column_slice_range(column, start, end - start);
}

Column column_require_numeric(const Column& column) {
  for (const Scalar& v : column_values(column)) {
    bool ok = false;
    switch (v.tag()) {
      case ScalarTag::Null:
      case ScalarTag::Int64:
      case ScalarTag::Float64:
      case ScalarTag::Timedelta64:
        ok = true;
        break;
      case ScalarTag::Datetime64:
        ok = v.as_datetime_ns() == types::kNaT;
        break;
      case ScalarTag::Period:
        ok = v.as_period().ordinal == types::kNaT;
        break;
      default:
        break;
    }
    if (!ok) throw types::TypesError::non_numeric_value(types::scalar_fmt(v), column.dtype());
  }
  return column_clone(column);
}

std::optional<SharedBuf<std::int64_t>> column_i64_shared_values(const Column& column) {
  if (!column.dtype().is(DTypeKind::Int64) || !words_all_set(column.validity())) return std::nullopt;
  if (const auto* b = column.storage().get_if<I64Buffer>()) return b->data;
  if (const DenseCache* c = column.dense_cache(); c && c->kind == DenseKind::I64) return c->i64;
  if (auto typed = column_i64_slice(column)) return share_vec(std::vector<std::int64_t>(typed->begin(), typed->end()));
  return std::nullopt;
}

DType dtype_clone(const DType& dtype) { return dtype; }

bool dtype_eq(const DType& a, const DType& b) { return a == b; }

DenseCache dense_cache_clone(const DenseCache& cache) { return cache; }

Column column_storage_code_rebuild(Column column) {
  const auto width = column.narrow_width();
  if (!width) return column;
  if (*width == NarrowWidth::Float32) return rebuild_float32(std::move(column));
  if (i64_values_fit(column, types::narrow_int_range(*width))) return column;
  return with_width(std::move(column), std::nullopt);
}

}  // namespace qv::columnar
