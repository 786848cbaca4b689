#include "columnar/storage/column_build.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <utility>

#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column_queries.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/typed_buffers.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {

// Moves the vector into a shared holder; a vector with spare capacity is copied once
// into an exact-size buffer so a long-lived column does not keep the slack.
template <class T>
SharedBuf<T> share_exact(std::vector<T> v) {
  if (v.capacity() != v.size()) v = std::vector<T>(v.begin(), v.end());
  return share_vec(std::move(v));
}

constexpr std::uint64_t kExpMask = 0x7FF0000000000000ULL;

// Scans in blocks without an early exit inside a block, so the inner loop vectorises.
template <class Hit>
bool any_f64(std::span<const double> values, Hit hit) {
  constexpr std::size_t kBlock = 512;
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; i += kBlock) {
    const std::size_t end = std::min(n, i + kBlock);
    bool found = false;
    for (std::size_t j = i; j < end; ++j) found |= hit(values[j]);
    if (found) return true;
  }
  return false;
}

bool f64_any_not_finite(std::span<const double> values) {
  return any_f64(values, [](double x) { return (std::bit_cast<std::uint64_t>(x) & kExpMask) == kExpMask; });
}

bool f64_any_nan(std::span<const double> values) {
  return any_f64(values, [](double x) { return x != x; });
}

bool is_nat_payload(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Timedelta64:
      return v.as_timedelta_ns() == types::kNaT;
    case ScalarTag::Datetime64:
      return v.as_datetime_ns() == types::kNaT;
    case ScalarTag::Period:
      return v.as_period().ordinal == types::kNaT;
    default:
      return false;
  }
}

bool is_date_like(const DType& d) { return d.is(DTypeKind::Timedelta64) || d.is(DTypeKind::Datetime64); }

bool is_int_width(NarrowWidth w) { return w != NarrowWidth::Float32; }

// Whether a narrow width still describes a column of `dtype`; `all_valid` is asked
// only for a plain Int64 result.
template <class AllValid>
bool narrow_width_fits(NarrowWidth w, const DType& dtype, AllValid all_valid) {
  if (!is_int_width(w)) return dtype.is(DTypeKind::Float64) || dtype.is(DTypeKind::Float64Nullable);
  if (dtype.is(DTypeKind::Int64Nullable)) return true;
  return dtype.is(DTypeKind::Int64) && all_valid();
}

// ---- the categorical road of column_new ----

struct CategoryKey {
  ScalarTag tag;
  std::uint64_t word;
  std::string_view text;

  friend bool operator==(const CategoryKey& a, const CategoryKey& b) {
    return a.tag == b.tag && a.word == b.word && a.text == b.text;
  }
  template <class H>
  friend H AbslHashValue(H h, const CategoryKey& k) {
    return H::combine(std::move(h), static_cast<std::uint8_t>(k.tag), k.word, k.text);
  }
};

// The key of a value that can become a category; none for the others.
std::optional<CategoryKey> category_key(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool:
      return CategoryKey{v.tag(), v.as_bool() ? 1U : 0U, {}};
    case ScalarTag::Int64:
      return CategoryKey{v.tag(), static_cast<std::uint64_t>(v.as_int64()), {}};
    case ScalarTag::Float64: {
      const double x = v.as_f64();
      if (x != x) return std::nullopt;
      return CategoryKey{v.tag(), std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x), {}};
    }
    case ScalarTag::Utf8:
      return CategoryKey{v.tag(), 0, v.as_utf8()};
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
    case ScalarTag::Period:
      if (is_nat_payload(v)) return std::nullopt;
      return CategoryKey{v.tag(),
                         static_cast<std::uint64_t>(v.is(ScalarTag::Timedelta64)  ? v.as_timedelta_ns()
                                                    : v.is(ScalarTag::Datetime64) ? v.as_datetime_ns()
                                                                                  : v.as_period().ordinal),
                         {}};
    default:
      return std::nullopt;
  }
}

Column categorical_column_new(std::vector<Scalar> values) {
  std::vector<Scalar> categories;
  {
    absl::flat_hash_set<CategoryKey> seen;
    for (const Scalar& v : values) {
      if (auto key = category_key(v); key && seen.insert(*key).second) categories.push_back(v);
    }
  }  // the keys borrow text from `values`; drop them before rewriting
  for (Scalar& v : values) {
    if (v.is_missing()) v = Scalar::null(types::NullKind::NaN);
  }
  if (categories.size() >= 2) sort_scalars(categories);
  ValidityMask validity = validity_from_scalars(values);
  return Column(ColumnParts{
      .categories = std::make_shared<const CategoricalMeta>(CategoricalMeta{std::move(categories), false}),
      .dtype = DType(DTypeKind::Categorical),
      .storage = materialized_scalars_storage(std::move(values)),
      .validity = std::move(validity),
  });
}

// ---- the general road of column_new ----

bool text_column_is_mixed(std::span<const Scalar> values) {
  bool has_object = false, has_utf8 = false, has_bool = false, has_number = false;
  bool other_than_null_utf8_object = false, other_than_null_utf8 = false;
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
        break;
      case ScalarTag::Utf8:
        has_utf8 = true;
        break;
      case ScalarTag::Object:
        has_object = true;
        other_than_null_utf8 = true;
        break;
      default:
        other_than_null_utf8 = other_than_null_utf8_object = true;
        has_bool |= v.is(ScalarTag::Bool);
        has_number |= v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64);
        break;
    }
  }
  return (has_object && other_than_null_utf8_object) || (has_utf8 && other_than_null_utf8) ||
         (has_bool && has_number);
}

bool needs_conversion(std::span<const Scalar> values, const DType& target) {
  const bool zoned = target.is(DTypeKind::Datetime64) && target.tz().has_value();
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null)) continue;
    if (zoned && v.is(ScalarTag::Datetime64)) return true;
    if (types::scalar_natural_dtype(v).kind() != target.kind()) return true;
  }
  return false;
}

bool gets_dense_cache(const DType& d) {
  switch (d.kind()) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Timedelta64:
    case DTypeKind::Datetime64:
    case DTypeKind::Period:
      return true;
    default:
      return false;
  }
}

// A typed backing sharing the dense cache's array, for the all-valid columns that
// drop their Scalars.
StoragePtr typed_backing_from_cache(const DType& d, const DenseCache& cache) {
  if (d.is(DTypeKind::Bool) && cache.kind == DenseKind::Bool) return make_storage(BoolBuffer{.data = cache.bytes});
  if (d.is(DTypeKind::Int64) && cache.kind == DenseKind::I64) return make_storage(I64Buffer{.data = cache.i64});
  if (d.is(DTypeKind::Datetime64) && cache.kind == DenseKind::Datetime)
    return make_storage(DatetimeBuffer{.data = cache.i64});
  return nullptr;
}

FiniteHint finite_hint_over(std::span<const double> values) {
  return f64_any_not_finite(values) ? FiniteHint::NotFinite : FiniteHint::Finite;
}

// The Float64 road of column_from_scalars.
Column float64_column_from_scalars(std::vector<Scalar> values) {
  const DType target(DTypeKind::Float64);
  std::vector<double> f64;
  f64.reserve(values.size());
  bool exact = true;
  for (Scalar& v : values) {
    if (v.is(ScalarTag::Null)) {
      v = scalar_normalize_missing(std::move(v), target);
    } else {
      v = types::scalar_into_dtype(std::move(v), target);
    }
    if (v.is(ScalarTag::Float64)) {
      const double x = v.as_f64();
      exact &= (x == x);
      f64.push_back(x);
    } else {
      exact &= v.is(ScalarTag::Null) && v.null_kind() == types::NullKind::NaN;
      f64.push_back(0.0);
    }
  }
  ValidityMask validity = validity_from_scalars(values);
  if (exact) return column_from_f64_vec_with_validity(std::move(f64), std::move(validity));
  f64 = {};
  auto cache = std::make_shared<const DenseCache>(dense_cache_from_scalars(values, target));
  StoragePtr storage;
  if (validity_all_valid(validity) && cache->kind == DenseKind::F64) {
    storage = f64_buffer_storage_maybe_nan(cache->f64, finite_hint_over(*cache->f64));
  } else {
    storage = materialized_scalars_storage(std::move(values));
  }
  return Column(ColumnParts{.dtype = target,
                            .dense_cache = std::move(cache),
                            .storage = std::move(storage),
                            .validity = std::move(validity)});
}

// Panics unless the offsets describe rows of valid UTF-8 inside the bytes.
void check_utf8_rows(std::span<const char> bytes, std::span<const std::uint64_t> offsets) {
  if (offsets.empty()) return;
  QV_CHECK(offsets.front() == 0, "utf8 offsets start at 0");
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] < offsets[i - 1]) [[unlikely]]
      panic_range_order(offsets[i - 1], offsets[i]);
  }
  if (offsets.back() != bytes.size()) [[unlikely]]
    panic_range_end(offsets.back(), bytes.size());
  // Valid text whose row boundaries never split a character has valid rows.
  QV_CHECK(utf8_valid(std::string_view(bytes.data(), bytes.size())),
           "contiguous utf8 buffer is valid by construction");
  for (std::uint64_t o : offsets) {
    if (o < bytes.size() && (static_cast<unsigned char>(bytes[o]) & 0xC0) == 0x80) [[unlikely]]
      QV_PANIC("contiguous utf8 buffer is valid by construction");
  }
}

template <class Record>
void check_chunk_total(std::span<const Record> chunks, std::uint64_t rows) {
  std::uint64_t total = 0;
  for (const Record& r : chunks) {
    QV_CHECK(!__builtin_add_overflow(total, r.count, &total), "chunk row counts add up to the column length");
  }
  QV_CHECK(total == rows, "chunk row counts add up to the column length");
}

void check_mask_len(const ValidityMask& validity, std::uint64_t rows) {
  QV_CHECK(validity.len() == rows, "validity length equals the row count");
}

}  // namespace

// ---- missing values ----

Scalar scalar_normalize_missing(Scalar value, const DType& dtype) {
  if (!value.is(ScalarTag::Null)) {
    if (is_date_like(dtype) && value.is(ScalarTag::Float64) && std::isnan(value.as_f64()))
      return Scalar::null(types::NullKind::NaT);
    return value;
  }
  switch (value.null_kind()) {
    case types::NullKind::Null:
      return types::dtype_missing_scalar(dtype);
    case types::NullKind::NaN:
    case types::NullKind::NaT:
      return is_date_like(dtype) ? Scalar::null(types::NullKind::NaT) : value;
  }
  return value;
}

DenseCache dense_cache_from_scalars(std::span<const Scalar> values, const DType& dtype) {
  const std::size_t n = values.size();
  switch (dtype.kind()) {
    // The typed buffers hold the same values and placeholders for these kinds.
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
      return DenseCache::of_bool(std::get<TypedBool>(scalars_to_typed_buffer(values, dtype)).values);
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Categorical:
      return DenseCache::of_i64(DenseKind::I64, std::get<TypedInt64>(scalars_to_typed_buffer(values, dtype)).values);
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
    case DTypeKind::Null:
      return DenseCache::of_f64(std::get<TypedFloat64>(scalars_to_typed_buffer(values, dtype)).values);
    case DTypeKind::Timedelta64:
      return DenseCache::of_i64(DenseKind::Timedelta,
                                std::get<TypedTimedelta>(scalars_to_typed_buffer(values, dtype)).nanos);
    case DTypeKind::Datetime64:
      return DenseCache::of_i64(DenseKind::Datetime,
                                std::get<TypedDatetime>(scalars_to_typed_buffer(values, dtype)).nanos);
    case DTypeKind::Utf8:
    case DTypeKind::Sparse:
      return DenseCache::of_text(scalars_to_texts(values));
    // Unlike the typed buffers, the cache takes the frequency of the first Period even
    // when its ordinal is NaT, and a missing interval is (NaN, NaN].
    case DTypeKind::Period: {
      std::vector<std::int64_t> out(n, types::kNaT);
      std::optional<types::PeriodFreq> freq;
      for (std::size_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        if (v.is(ScalarTag::Int64)) {
          out[i] = v.as_int64();
        } else if (v.is(ScalarTag::Period)) {
          out[i] = v.as_period().ordinal;
          if (!freq) freq = v.as_period().freq;
        }
      }
      return DenseCache::of_period(share_vec(std::move(out)), freq.value_or(types::PeriodFreq{}));
    }
    case DTypeKind::Interval: {
      const types::IntervalValue missing{NAN, NAN, types::IntervalClosed::Right, types::IntervalSubtype::Float64};
      std::vector<types::IntervalValue> out(n, missing);
      for (std::size_t i = 0; i < n; ++i)
        if (values[i].is(ScalarTag::Interval)) out[i] = values[i].as_interval();
      return DenseCache::of_intervals(std::move(out));
    }
  }
  return DenseCache::of_f64(share_vec(std::vector<double>(n, 0.0)));
}

StoragePtr f64_nullable_vec_storage(std::vector<double> values, const ValidityMask& validity) {
  const std::uint64_t n = values.size();
  return make_storage(
      F64NullableVec{.offset = 0, .length = n, .data = share_vec(std::move(values)), .validity = validity});
}

// ---- from Scalars ----

Column column_new(DType dtype, std::vector<Scalar> values) {
  if (dtype.is(DTypeKind::Categorical)) return categorical_column_new(std::move(values));

  const bool mixed = dtype.is(DTypeKind::Utf8) && text_column_is_mixed(values);
  if (!mixed && needs_conversion(values, dtype)) {
    const bool int_target = dtype.is(DTypeKind::Int64) || dtype.is(DTypeKind::Int64Nullable);
    const bool utf8_target = dtype.is(DTypeKind::Utf8);
    for (Scalar& v : values) {
      if (int_target && v.is(ScalarTag::Float64)) {
        const double x = v.as_f64();
        if (std::isfinite(x) && std::trunc(x) != x) throw types::TypesError::lossy_float_to_int(x);
      }
      if (!utf8_target && v.is_missing()) {
        v = scalar_normalize_missing(std::move(v), dtype);
      } else {
        v = types::scalar_into_dtype(std::move(v), dtype);
      }
    }
  } else {
    for (Scalar& v : values) v = scalar_normalize_missing(std::move(v), dtype);
  }

  ValidityMask validity = validity_from_scalars(values);
  std::shared_ptr<const DenseCache> cache;
  if (gets_dense_cache(dtype)) cache = std::make_shared<const DenseCache>(dense_cache_from_scalars(values, dtype));
  StoragePtr storage;
  if (cache && validity_all_valid(validity)) storage = typed_backing_from_cache(dtype, *cache);
  if (!storage) storage = materialized_scalars_storage(std::move(values));
  return Column(ColumnParts{.dtype = std::move(dtype),
                            .dense_cache = std::move(cache),
                            .storage = std::move(storage),
                            .validity = std::move(validity)});
}

Column column_from_scalars(std::vector<Scalar> values) {
  if (!values.empty() && values.front().is(ScalarTag::Float64)) {
    std::vector<double> f64;
    f64.reserve(values.size());
    bool all_float = true, all_finite = true, any_nan = false;
    for (const Scalar& v : values) {
      if (!v.is(ScalarTag::Float64)) {
        all_float = false;
        break;
      }
      const double x = v.as_f64();
      all_finite &= std::isfinite(x);
      any_nan |= (x != x);
      f64.push_back(x);
    }
    if (all_float) return column_from_f64_vec_flagged(std::move(f64), any_nan, all_finite);
  }
  DType dtype;
  try {
    dtype = types::infer_scalars_dtype(values);
  } catch (const types::TypesError& e) {
    if (e.kind() != types::TypesError::Kind::IncompatibleDtypes) throw;
    return column_object_from_scalars(std::move(values));
  }
  if (dtype.is(DTypeKind::Float64)) return float64_column_from_scalars(std::move(values));
  return column_new(std::move(dtype), std::move(values));
}

Column column_object_from_scalars(std::vector<Scalar> values) {
  ValidityMask validity = validity_from_scalars(values);
  return Column(DType(DTypeKind::Utf8), materialized_scalars_storage(std::move(values)), std::move(validity));
}

// ---- Float64 ----

Column column_from_f64_vec(std::vector<double> values) {
  if (!f64_any_not_finite(values)) return column_from_f64_vec_flagged(std::move(values), false, true);
  const bool any_nan = f64_any_nan(values);
  return column_from_f64_vec_flagged(std::move(values), any_nan, false);
}

Column column_from_f64_vec_nan_scan(std::vector<double> values) {
  const bool any_nan = f64_any_nan(values);
  return column_from_f64_vec_hinted(std::move(values), any_nan);
}

Column column_from_f64_vec_hinted(std::vector<double> values, bool may_hold_nan) {
  if (may_hold_nan) return column_from_f64_vec(std::move(values));
  // The caller guarantees there is no NaN: nothing is scanned.
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Float64), make_storage(F64SharedVec{.data = share_vec(std::move(values))}),
                validity_new_all_valid(n));
}

Column column_from_f64_vec_flagged(std::vector<double> values, bool any_nan, bool all_finite) {
  ValidityMask validity = any_nan ? validity_from_f64_not_nan(values) : validity_new_all_valid(values.size());
  // NaN rows are already missing in the mask, so the buffer counts as NaN-free.
  StoragePtr storage =
      f64_buffer_storage(share_exact(std::move(values)), all_finite ? FiniteHint::Finite : FiniteHint::NotFinite);
  return Column(DType(DTypeKind::Float64), std::move(storage), std::move(validity));
}

Column column_from_f64_vec_with_validity(std::vector<double> values, ValidityMask validity) {
  if (validity_all_valid(validity)) return column_from_f64_vec_nan_scan(std::move(values));
  check_mask_len(validity, values.size());
  StoragePtr storage = f64_nullable_vec_storage(std::move(values), validity);
  return Column(DType(DTypeKind::Float64), std::move(storage), std::move(validity));
}

Column column_from_f64_values(std::vector<double> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Float64), f64_buffer_storage_maybe_nan(share_exact(std::move(values)), FiniteHint::Unknown),
                validity_new_all_valid(n));
}

Column column_from_f64_chunks(std::vector<F64SliceRecord> chunks, std::uint64_t rows) {
  check_chunk_total<F64SliceRecord>(chunks, rows);
  return Column(DType(DTypeKind::Float64), make_storage(ConcatF64Slices{.pieces = share_vec(std::move(chunks)), .total = rows}),
                validity_new_all_valid(rows));
}

// ---- Int64, Bool, date-likes ----

Column column_from_i64_vec(std::vector<std::int64_t> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Int64), make_storage(I64SharedVec{.data = share_vec(std::move(values))}),
                validity_new_all_valid(n));
}

Column column_from_i64_values(std::vector<std::int64_t> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Int64), make_storage(I64Buffer{.data = share_exact(std::move(values))}),
                validity_new_all_valid(n));
}

Column column_from_i64_chunks(std::vector<I64SliceRecord> chunks, std::uint64_t rows) {
  check_chunk_total<I64SliceRecord>(chunks, rows);
  return Column(DType(DTypeKind::Int64), make_storage(ConcatI64Slices{.pieces = share_vec(std::move(chunks)), .total = rows}),
                validity_new_all_valid(rows));
}

Column column_from_bool_vec(std::vector<std::uint8_t> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Bool), make_storage(BoolBuffer{.data = share_exact(std::move(values))}),
                validity_new_all_valid(n));
}

Column column_from_bool_vec_with_validity(std::vector<std::uint8_t> values, ValidityMask validity) {
  if (validity_all_valid(validity)) return column_from_bool_vec(std::move(values));
  check_mask_len(validity, values.size());
  StoragePtr storage = make_storage(BoolNullableBytes{.validity = validity, .data = std::move(values)});
  return Column(DType(DTypeKind::Bool), std::move(storage), std::move(validity));
}

Column column_from_datetime_vec(std::vector<std::int64_t> nanos) {
  const std::uint64_t n = nanos.size();
  return Column(DType::datetime64(), make_storage(DatetimeBuffer{.data = share_exact(std::move(nanos))}),
                validity_new_all_valid(n));
}

Column column_from_datetime_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity) {
  check_mask_len(validity, nanos.size());
  StoragePtr storage = validity_all_valid(validity)
                           ? make_storage(DatetimeSharedVec{.data = share_vec(std::move(nanos))})
                           : make_storage(DatetimeNullableVec{.validity = validity, .data = std::move(nanos)});
  return Column(DType::datetime64(), std::move(storage), std::move(validity));
}

Column column_from_timedelta_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity) {
  check_mask_len(validity, nanos.size());
  StoragePtr storage = validity_all_valid(validity)
                           ? make_storage(TimedeltaSharedVec{.data = share_vec(std::move(nanos))})
                           : make_storage(TimedeltaNullableVec{.validity = validity, .data = std::move(nanos)});
  return Column(DType(DTypeKind::Timedelta64), std::move(storage), std::move(validity));
}

// ---- text and codes ----

StoragePtr utf8_buffer_storage(std::vector<char> bytes, std::vector<std::uint64_t> offsets) {
  return make_storage(Utf8Buffer{.bytes = share_exact(std::move(bytes)), .offsets = share_exact(std::move(offsets))});
}

Column column_from_utf8_buffer(std::vector<char> bytes, std::vector<std::uint64_t> offsets) {
  check_utf8_rows(bytes, offsets);
  return column_from_engine_utf8(std::move(bytes), std::move(offsets));
}

Column column_from_engine_utf8(std::vector<char> bytes, std::vector<std::uint64_t> offsets) {
  const std::uint64_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  return Column(DType(DTypeKind::Utf8), utf8_buffer_storage(std::move(bytes), std::move(offsets)),
                validity_new_all_valid(rows));
}

Column column_from_codes_and_categories(std::vector<std::int32_t> codes, CategoricalMeta meta) {
  SharedBuf<Scalar> categories = share_vec(meta.categories);
  return column_from_codes(DType(DTypeKind::Categorical), std::move(codes), std::move(categories), std::move(meta));
}

// ---- finishing ----

Column column_finish_like(Column result, const Column& source) {
  ColumnParts p = std::move(result).into_parts();
  p.utf8_flag = source.utf8_flag() && p.dtype.is(DTypeKind::Utf8);
  const DType& src = source.dtype();
  if (src.is(DTypeKind::Datetime64) && src.tz() && p.dtype.is(DTypeKind::Datetime64) && !p.dtype.tz())
    p.dtype = src;
  std::optional<NarrowWidth> width;
  if (const auto w = source.narrow_width()) {
    const std::uint64_t rows = column_storage_len(*p.storage);
    if (narrow_width_fits(*w, p.dtype, [&] { return validity_count_valid(p.validity) == rows; })) width = w;
  }
  p.narrow_width = width;
  return Column(std::move(p));
}

Column column_inherit_flags(Column result, const Column& source) {
  if (source.utf8_flag() && result.dtype().is(DTypeKind::Utf8) && !result.utf8_flag()) {
    ColumnParts p = std::move(result).into_parts();
    p.utf8_flag = true;
    result = Column(std::move(p));
  }
  if (source.narrow_width() && !result.narrow_width())
    return column_storage_code_rebuild(column_finish_like(std::move(result), source));
  return result;
}

Column column_with_utf8_flag(Column column) {
  ColumnParts p = std::move(column).into_parts();
  p.utf8_flag = p.dtype.is(DTypeKind::Utf8);
  return Column(std::move(p));
}

Column column_with_dtype(const Column& source, DType dtype) {
  const ColumnParts& s = source.parts();
  ColumnParts p;
  if (dtype.is(DTypeKind::Categorical)) p.categories = s.categories;
  p.storage = column_storage_clone(*s.storage);
  p.validity = s.validity;
  p.utf8_flag = dtype.is(DTypeKind::Utf8) && s.utf8_flag;
  if (s.narrow_width && narrow_width_fits(*s.narrow_width, dtype, [] { return true; })) p.narrow_width = s.narrow_width;
  p.dtype = std::move(dtype);
  return Column(std::move(p));
}

}  // namespace qv::columnar
