#include "columnar/storage/column.h"

#include <cmath>

#include "columnar/storage/column_caches.h"
#include "columnar/storage/column_storage.h"
#include "types/error.h"

namespace qv::columnar {

using types::DTypeKind;
using types::Scalar;

DenseCache DenseCache::of_f64(SharedBuf<double> v) {
  DenseCache c;
  c.kind = DenseKind::F64;
  c.f64 = std::move(v);
  return c;
}

DenseCache DenseCache::of_i64(DenseKind kind, SharedBuf<std::int64_t> v) {
  QV_CHECK(kind == DenseKind::I64 || kind == DenseKind::Timedelta || kind == DenseKind::Datetime,
           "dense cache of 64-bit integers has an integer kind");
  DenseCache c;
  c.kind = kind;
  c.i64 = std::move(v);
  return c;
}

DenseCache DenseCache::of_period(SharedBuf<std::int64_t> ordinals, types::PeriodFreq freq) {
  DenseCache c;
  c.kind = DenseKind::Period;
  c.i64 = std::move(ordinals);
  c.freq = freq;
  return c;
}

DenseCache DenseCache::of_bool(SharedBuf<std::uint8_t> v) {
  DenseCache c;
  c.kind = DenseKind::Bool;
  c.bytes = std::move(v);
  return c;
}

DenseCache DenseCache::of_text(std::vector<std::string> v) {
  DenseCache c;
  c.kind = DenseKind::Text;
  c.text = std::move(v);
  return c;
}

DenseCache DenseCache::of_intervals(std::vector<types::IntervalValue> v) {
  DenseCache c;
  c.kind = DenseKind::Interval;
  c.intervals = std::move(v);
  return c;
}

std::uint64_t DenseCache::len() const {
  auto size = [](const auto& buf) -> std::uint64_t { return buf ? buf->size() : 0; };
  switch (kind) {
    case DenseKind::F64:
      return size(f64);
    case DenseKind::I64:
    case DenseKind::Timedelta:
    case DenseKind::Datetime:
    case DenseKind::Period:
      return size(i64);
    case DenseKind::Bool:
      return size(bytes);
    case DenseKind::Text:
      return text.size();
    case DenseKind::Interval:
      return intervals.size();
  }
  return 0;
}

Column::Column(ColumnParts parts) : p_(std::move(parts)) {
  QV_CHECK(p_.storage != nullptr, "column storage is present");
}

Column::Column(types::DType dtype, StoragePtr storage, ValidityMask validity)
    : Column(ColumnParts{.dtype = std::move(dtype), .storage = std::move(storage), .validity = std::move(validity)}) {}

std::uint64_t column_len(const Column& column) { return column_storage_len(column.storage()); }

std::span<const Scalar> column_values(const Column& column) { return column_storage_values(column.storage()); }

const Scalar* column_value_at(const Column& column, std::uint64_t row) {
  const auto values = column_values(column);
  return row < values.size() ? &values[row] : nullptr;
}

std::optional<Scalar> column_scalar_at(const Column& column, std::uint64_t row) {
  return column_storage_scalar_at(column.storage(), row);
}

types::DType column_dtype(const Column& column) { return column.dtype(); }

bool column_has_nulls(const Column& column) {
  return validity_count_valid(column.validity()) < column.validity().len();
}

namespace {

// A fresh backing over the dense cache of an all-valid column, when its kind serves
// the dtype.
StoragePtr storage_from_dense_cache(const types::DType& dtype, const DenseCache& cache) {
  switch (dtype.kind()) {
    case DTypeKind::Bool:
      if (cache.kind == DenseKind::Bool) return make_storage(BoolBuffer{.data = cache.bytes});
      break;
    case DTypeKind::Int64:
      if (cache.kind == DenseKind::I64) return make_storage(I64Buffer{.data = cache.i64});
      break;
    case DTypeKind::Float64:
      if (cache.kind == DenseKind::F64) {
        const bool finite = all_finite_of(std::span<const double>(*cache.f64));
        return f64_buffer_storage_maybe_nan(cache.f64, finite ? FiniteHint::Finite : FiniteHint::NotFinite);
      }
      break;
    case DTypeKind::Datetime64:
      if (cache.kind == DenseKind::Datetime) return make_storage(DatetimeBuffer{.data = cache.i64});
      break;
    case DTypeKind::Period:
      if (cache.kind == DenseKind::Period)
        return materialized_scalars_storage(period_scalars_from_ordinals(*cache.i64, cache.freq));
      break;
    default:
      break;
  }
  return nullptr;
}

bool dense_cache_survives_clone(const types::DType& dtype, DenseKind kind) {
  switch (kind) {
    case DenseKind::I64:
      return dtype.is(DTypeKind::Int64);
    case DenseKind::Timedelta:
      return dtype.is(DTypeKind::Timedelta64);
    case DenseKind::Datetime:
      return dtype.is(DTypeKind::Datetime64);
    case DenseKind::Period:
      return dtype.is(DTypeKind::Period);
    default:
      return false;
  }
}

}  // namespace

Column column_clone(const Column& column) {
  const ColumnParts& src = column.parts();
  ColumnParts out;
  const std::uint64_t rows = column_storage_len(*src.storage);
  const DenseCache* cache = src.dense_cache.get();
  if (cache && rows == src.validity.len() && validity_all_valid(src.validity) && cache->len() == rows)
    out.storage = storage_from_dense_cache(src.dtype, *cache);
  if (!out.storage) out.storage = column_storage_clone(*src.storage);
  if (cache && out.storage->tag() == StorageTag::MaterializedScalars &&
      dense_cache_survives_clone(src.dtype, cache->kind))
    out.dense_cache = src.dense_cache;
  out.categories = src.categories;
  out.dtype = src.dtype;
  out.validity = src.validity;
  out.utf8_flag = src.utf8_flag;
  out.narrow_width = src.narrow_width;
  return Column(std::move(out));
}

}  // namespace qv::columnar
