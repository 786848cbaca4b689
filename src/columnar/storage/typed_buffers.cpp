#include "columnar/storage/typed_buffers.h"

#include <cmath>
#include <type_traits>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// The kernels' shared result buffers are the column storage's buffers: adopted, not copied.
static_assert(std::is_same_v<dot::ArcBuf<double>, SharedBuf<double>>);
static_assert(std::is_same_v<dot::ArcBuf<std::uint8_t>, SharedBuf<std::uint8_t>>);

namespace {

// Value of each Scalar for a 64-bit time kind: its own payload or an Int64; NaT otherwise.
template <class Payload>
SharedBuf<std::int64_t> time_values(std::span<const Scalar> values, ScalarTag own, Payload payload) {
  std::vector<std::int64_t> out(values.size(), types::kNaT);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is(own)) {
      out[i] = payload(v);
    } else if (v.is(ScalarTag::Int64)) {
      out[i] = v.as_int64();
    }
  }
  return share_vec(std::move(out));
}

std::vector<double> scalars_to_f64(std::span<const Scalar> values) {
  std::vector<double> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    out[i] = v.is(ScalarTag::Float64) ? v.as_f64()
             : v.is(ScalarTag::Int64) ? static_cast<double>(v.as_int64())
             : v.is(ScalarTag::Bool)  ? (v.as_bool() ? 1.0 : 0.0)
                                      : 0.0;
  }
  return out;
}

template <class B>
concept LazyF64Backing = std::is_same_v<B, F64WeightedSum> || std::is_same_v<B, MatrixColumn> ||
                         std::is_same_v<B, RowAcrossColumns> || std::is_same_v<B, F64FillMissing> ||
                         std::is_same_v<B, F64Strided> || std::is_same_v<B, F64Gather> ||
                         std::is_same_v<B, RepeatedSlicesF64> || std::is_same_v<B, ConcatF64Slices>;

// The float64 values a backing holds without materialising Scalars; a window that
// does not lie inside its buffer is declined.
std::optional<std::span<const double>> f64_backing_values(const ColumnStorage& storage) {
  return std::visit(
      [](const auto& b) -> std::optional<std::span<const double>> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, F64Buffer> || std::is_same_v<B, F64SharedVec>) {
          return span_of(b.data);
        } else if constexpr (std::is_same_v<B, F64Window> || std::is_same_v<B, F64NullableVec>) {
          const auto all = span_of(b.data);
          std::uint64_t end = 0;
          if (__builtin_add_overflow(b.offset, b.length, &end) || end > all.size()) return std::nullopt;
          return all.subspan(b.offset, b.length);
        } else if constexpr (LazyF64Backing<B>) {
          const std::vector<double>& v = backing_typed_values(b);
          return std::span<const double>(v);
        } else {
          return std::nullopt;
        }
      },
      storage.backing);
}

}  // namespace

// ---- typed value buffers ----

std::uint64_t typed_buffer_len(const TypedBuffer& buffer) {
  return std::visit(
      [](const auto& b) -> std::uint64_t {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, TypedTimedelta> || std::is_same_v<B, TypedDatetime>) {
          return span_of(b.nanos).size();
        } else if constexpr (std::is_same_v<B, TypedPeriod>) {
          return span_of(b.ordinals).size();
        } else if constexpr (std::is_same_v<B, TypedTexts> || std::is_same_v<B, TypedIntervals>) {
          return b.values.size();
        } else {
          return span_of(b.values).size();
        }
      },
      buffer);
}

TypedBuffer scalars_to_typed_buffer(std::span<const Scalar> values, const types::DType& dtype) {
  const std::size_t n = values.size();
  switch (dtype.kind()) {
    case DTypeKind::Null:
      return TypedFloat64{share_vec(std::vector<double>(n, 0.0))};
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable: {
      std::vector<std::uint8_t> out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = values[i].is(ScalarTag::Bool) && values[i].as_bool();
      return TypedBool{share_vec(std::move(out))};
    }
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable: {
      std::vector<std::int64_t> out(n);
      for (std::size_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        out[i] = v.is(ScalarTag::Int64) ? v.as_int64() : v.is(ScalarTag::Bool) ? std::int64_t{v.as_bool()} : 0;
      }
      return TypedInt64{share_vec(std::move(out))};
    }
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
      return TypedFloat64{share_vec(scalars_to_f64(values))};
    case DTypeKind::Utf8:
      return TypedTexts{scalars_to_texts(values)};
    case DTypeKind::Categorical: {
      std::vector<std::int64_t> out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = values[i].is(ScalarTag::Int64) ? values[i].as_int64() : -1;
      return TypedInt64{share_vec(std::move(out))};
    }
    case DTypeKind::Timedelta64:
      return TypedTimedelta{
          time_values(values, ScalarTag::Timedelta64, [](const Scalar& v) { return v.as_timedelta_ns(); })};
    case DTypeKind::Datetime64:
      return TypedDatetime{
          time_values(values, ScalarTag::Datetime64, [](const Scalar& v) { return v.as_datetime_ns(); })};
    case DTypeKind::Period: {
      std::optional<types::PeriodFreq> freq;
      for (const Scalar& v : values) {
        if (v.is(ScalarTag::Period) && v.as_period().ordinal != types::kNaT) {
          freq = v.as_period().freq;
          break;
        }
      }
      return TypedPeriod{time_values(values, ScalarTag::Period, [](const Scalar& v) { return v.as_period().ordinal; }),
                         freq.value_or(types::kDailyFreq)};
    }
    case DTypeKind::Interval: {
      const types::IntervalValue placeholder{0.0, 0.0, types::IntervalClosed::Right, types::IntervalSubtype::Float64};
      std::vector<types::IntervalValue> out(n, placeholder);
      for (std::size_t i = 0; i < n; ++i)
        if (values[i].is(ScalarTag::Interval)) out[i] = values[i].as_interval();
      return TypedIntervals{std::move(out)};
    }
    case DTypeKind::Sparse:
      return TypedTexts{repeated_empty_texts(n)};
  }
  QV_PANIC("dtype kind has a typed buffer");
}

std::vector<std::string> scalars_to_texts(std::span<const Scalar> values) {
  std::vector<std::string> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].is(ScalarTag::Utf8)) out[i] = values[i].as_utf8();
  return out;
}

std::vector<std::string> repeated_empty_texts(std::uint64_t n) { return std::vector<std::string>(n); }

// ---- float64 views ----

F64View F64View::borrowed(std::span<const double> values) {
  F64View v;
  v.borrowed_ = values;
  return v;
}

F64View F64View::owned(std::vector<double> values) {
  F64View v;
  v.owned_ = std::move(values);
  return v;
}

std::vector<double> F64View::into_vec() && {
  if (owned_) return std::move(*owned_);
  return std::vector<double>(borrowed_.begin(), borrowed_.end());
}

std::optional<std::span<const double>> column_f64_backing(const Column& column) {
  const std::uint64_t rows = column.validity().len();
  if (const DenseCache* c = column.dense_cache(); c && c->kind == DenseKind::F64 && c->f64 && c->f64->size() == rows)
    return std::span<const double>(*c->f64);
  auto values = f64_backing_values(column.storage());
  if (!values || values->size() != rows) return std::nullopt;
  return values;
}

F64View column_f64_values(const Column& column) {
  if (auto s = column_f64_backing(column)) return F64View::borrowed(*s);
  TypedBuffer converted = scalars_to_typed_buffer(column_values(column), types::DType(DTypeKind::Float64));
  const auto* f64 = std::get_if<TypedFloat64>(&converted);
  QV_CHECK(f64 != nullptr, "Float64 materialization must produce Float64 data");
  return F64View::owned(std::vector<double>(f64->values->begin(), f64->values->end()));
}

ValidityMask column_validity_nan_missing(const Column& column) {
  // Builders from float vectors already marked every NaN row missing.
  if (const auto* b = column.storage().get_if<F64Buffer>(); b && b->nan_free == 1) return column.validity();
  if (auto values = column_f64_backing(column)) {
    ValidityMask not_nan = validity_from_f64_not_nan(*values);
    if (validity_all_valid(not_nan)) return column.validity();
    return validity_and(column.validity(), not_nan);
  }
  ValidityMask mask = column.validity();
  const auto scalars = column_values(column);
  for (std::uint64_t i = 0; i < scalars.size(); ++i) {
    const Scalar& v = scalars[i];
    if (v.is(ScalarTag::Float64) && std::isnan(v.as_f64())) validity_set(mask, i, false);
  }
  return mask;
}

std::optional<F64MaskedView> column_f64_with_validity_widened(const Column& column) {
  if (auto f = column_f64_with_validity(column))
    return F64MaskedView{F64View::borrowed(f->values), column_validity_nan_missing(column)};
  if (!column.dtype().is(DTypeKind::Int64)) return std::nullopt;
  auto i = column_i64_with_validity(column);
  if (!i) return std::nullopt;
  std::vector<double> widened = dot::zeroed_f64_vector(i->values.size());
  for (std::size_t k = 0; k < widened.size(); ++k) widened[k] = static_cast<double>(i->values[k]);
  return F64MaskedView{F64View::owned(std::move(widened)), *i->validity};
}

// ---- builders ----

Column column_from_f64_vec_and_mask(std::vector<double> values, ValidityMask validity) {
  StoragePtr storage = f64_nullable_vec_storage(std::move(values), validity);
  return Column(types::DType(DTypeKind::Float64), std::move(storage), std::move(validity));
}

Column column_from_f64_vec_dense(std::vector<double> values) {
  const std::uint64_t n = values.size();
  return Column(types::DType(DTypeKind::Float64), make_storage(F64SharedVec{.data = share_vec(std::move(values))}),
                validity_new_all_valid(n));
}

}  // namespace qv::columnar
