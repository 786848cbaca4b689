// Column: the typed column of the engine.
//
// A dtype, a values backing (ColumnStorage, column_storage.h), a ValidityMask and a few
// flags. A Column is immutable after construction; its large parts are shared by
// reference count, so copying a Column is cheap and shares the storage together with
// whatever its cells have already computed. `column_clone` is the explicit clone with
// the rebuild rules of the backings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"
#include "types/dtype.h"
#include "types/scalar.h"
#include "types/scalar_parse.h"

namespace qv::columnar {

using types::NarrowWidth;

// Categories and ordered flag of a Categorical column.
struct CategoricalMeta {
  std::vector<types::Scalar> categories;
  bool ordered = false;
};

enum class DenseKind : std::uint8_t {
  F64 = 0,
  I64 = 1,
  Bool = 2,
  Text = 3,
  Timedelta = 4,
  Datetime = 5,
  Period = 6,
  Interval = 7,
};

// A typed copy of the values kept beside a MaterializedScalars backing.
struct DenseCache {
  DenseKind kind = DenseKind::F64;
  SharedBuf<double> f64;                        // F64
  SharedBuf<std::int64_t> i64;                  // I64, Timedelta, Datetime, Period
  SharedBuf<std::uint8_t> bytes;                // Bool
  std::vector<std::string> text;                // Text
  std::vector<types::IntervalValue> intervals;  // Interval
  types::PeriodFreq freq;                       // Period

  static DenseCache of_f64(SharedBuf<double> v);
  static DenseCache of_i64(DenseKind kind, SharedBuf<std::int64_t> v);  // I64, Timedelta, Datetime
  static DenseCache of_period(SharedBuf<std::int64_t> ordinals, types::PeriodFreq freq);
  static DenseCache of_bool(SharedBuf<std::uint8_t> v);
  static DenseCache of_text(std::vector<std::string> v);
  static DenseCache of_intervals(std::vector<types::IntervalValue> v);

  std::uint64_t len() const;
};

// The fields of a Column, in order; the constructor of Column takes them.
struct ColumnParts {
  std::shared_ptr<const CategoricalMeta> categories{};  // null: absent
  types::DType dtype;
  std::shared_ptr<const DenseCache> dense_cache{};  // null: absent
  StoragePtr storage;
  ValidityMask validity;
  bool utf8_flag = false;
  std::optional<NarrowWidth> narrow_width{};
};

class Column {
 public:
  // The storage must be present.
  explicit Column(ColumnParts parts);
  // No categories, dense cache or flags.
  Column(types::DType dtype, StoragePtr storage, ValidityMask validity);

  const types::DType& dtype() const { return p_.dtype; }
  const ColumnStorage& storage() const { return *p_.storage; }
  const StoragePtr& storage_ptr() const { return p_.storage; }
  const ValidityMask& validity() const { return p_.validity; }
  const DenseCache* dense_cache() const { return p_.dense_cache.get(); }
  const std::shared_ptr<const DenseCache>& dense_cache_ptr() const { return p_.dense_cache; }
  const CategoricalMeta* categories() const { return p_.categories.get(); }
  const std::shared_ptr<const CategoricalMeta>& categories_ptr() const { return p_.categories; }
  bool utf8_flag() const { return p_.utf8_flag; }
  std::optional<NarrowWidth> narrow_width() const { return p_.narrow_width; }

  const ColumnParts& parts() const { return p_; }
  // Takes the fields apart to build a changed column from them.
  ColumnParts into_parts() && { return std::move(p_); }

 private:
  ColumnParts p_;
};

std::uint64_t column_len(const Column& column);
// The materialised Scalars (built once for lazy backings); valid while the column's
// storage lives.
std::span<const types::Scalar> column_values(const Column& column);
// The element of column_values; null when `row` is past the end.
const types::Scalar* column_value_at(const Column& column, std::uint64_t row);
// An owned copy of one row without materialising direct backings; none past the end.
std::optional<types::Scalar> column_scalar_at(const Column& column, std::uint64_t row);
types::DType column_dtype(const Column& column);
bool column_has_nulls(const Column& column);
// A fresh backing from the dense cache when it covers an all-valid column, else the
// storage's clone; the validity is shared.
Column column_clone(const Column& column);

}  // namespace qv::columnar
