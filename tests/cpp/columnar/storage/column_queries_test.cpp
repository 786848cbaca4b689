#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "types/error.h"
#include "types/scalar_display.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::scalars_column;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kNaN;
using qv::types::kNaT;

Column with_width(Column c, std::optional<NarrowWidth> w) {
  ColumnParts p = std::move(c).into_parts();
  p.narrow_width = w;
  return Column(std::move(p));
}

}  // namespace

TEST(ColumnQueries, AnyMissingAndPresentCount) {
  struct Case {
    const char* name;
    Column column;
    bool any_missing;
    std::uint64_t present;
  };
  std::vector<Case> cases;
  cases.push_back({"f64 buffer, NaN rows masked", column_from_f64_vec({kNaN, 1, kNaN, 2}), true, 2});
  cases.push_back({"f64 no missing", column_from_f64_vec({1, 2}), false, 2});
  cases.push_back({"f64 valid NaN value", column_from_f64_vec_hinted({kNaN, 1}, false), true, 1});
  cases.push_back({"f64 maybe-NaN buffer", column_from_f64_values({kNaN, 1, 2}), true, 2});
  // Row 0 is valid but NaN, row 1 is masked: only row 2 is present.
  cases.push_back({"f64 nullable", column_from_f64_vec_with_validity({kNaN, 5, 1}, mask_of({1, 0, 1})), true, 1});
  cases.push_back({"f64 scalars", column_new(DTypeKind::Float64Nullable, {Scalar::float64(1), Scalar::null()}), true, 1});
  cases.push_back({"empty int", column_from_i64_vec({}), false, 0});
  cases.push_back({"int with null", column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()}), true, 1});
  cases.push_back({"datetime NaT", column_new(DType::datetime64(), {Scalar::datetime64(kNaT), Scalar::datetime64(1)}), true, 1});
  cases.push_back({"datetime buffer", column_from_datetime_vec({1, 2}), false, 2});
  cases.push_back({"object", column_object_from_scalars({Scalar::utf8("a"), Scalar::null()}), true, 1});
  cases.push_back({"period NaT", scalars_column(DTypeKind::Period, {Scalar::period(kNaT, {}), Scalar::period(1, {})}), true, 1});
  for (Case& c : cases) {
    EXPECT_EQ(column_any_missing(c.column), c.any_missing) << c.name;
    EXPECT_EQ(column_present_count(c.column), c.present) << c.name;
  }
  EXPECT_TRUE(column_is_empty(column_from_i64_vec({})));
  EXPECT_FALSE(column_is_empty(column_from_i64_vec({1})));
}

TEST(ColumnQueries, SliceClamped) {
  Column c = column_from_i64_vec({1, 2, 3});
  struct Case {
    std::uint64_t start, count;
    std::vector<std::int64_t> rows;
  };
  for (const Case& k : std::vector<Case>{{0, 2, {1, 2}},
                                         {1, 10, {2, 3}},
                                         {2, ~std::uint64_t{0}, {3}},
                                         {3, 1, {}},
                                         {9, 1, {}}}) {
    Column s = column_slice_clamped(c, k.start, k.count);
    EXPECT_EQ(s.dtype(), DType(DTypeKind::Int64));
    std::vector<std::string> want;
    for (auto v : k.rows) want.push_back(qv::types::scalar_debug(Scalar::int64(v)));
    EXPECT_EQ(dbg(column_values(s)), want) << k.start << "+" << k.count;
  }
  Column zoned = column_new(DType::datetime64("UTC"), {Scalar::datetime64(1)});
  EXPECT_EQ(column_slice_clamped(zoned, 1, 1).dtype(), DType::datetime64("UTC"));
}

TEST(ColumnQueries, RequireNumeric) {
  Column ok = column_require_numeric(
      scalars_column(DTypeKind::Utf8, {Scalar::int64(1), Scalar::datetime64(kNaT), Scalar::timedelta64(4), Scalar::null()}));
  EXPECT_EQ(column_len(ok), 4u);
  const std::vector<Scalar> bad_values = {Scalar::boolean(true), Scalar::utf8("x"), Scalar::datetime64(0),
                                          Scalar::period(3, {})};
  for (const Scalar& bad : bad_values) {
    try {
      column_require_numeric(scalars_column(DTypeKind::Utf8, {Scalar::int64(1), bad}));
      ADD_FAILURE() << "accepted " << qv::types::scalar_debug(bad);
    } catch (const TypesError& e) {
      EXPECT_EQ(e.kind(), TypesError::Kind::NonNumericValue);
      EXPECT_EQ(e.text(), qv::types::scalar_fmt(bad));
      EXPECT_EQ(e.dtype_a(), DType(DTypeKind::Utf8));
    }
  }
}

TEST(ColumnQueries, SharedI64Values) {
  Column buf = column_from_i64_values({1, 2});
  EXPECT_EQ(*column_i64_shared_values(buf), buf.storage().get_if<I64Buffer>()->data);
  auto copied = column_i64_shared_values(column_from_i64_vec({3, 4}));
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(**copied, (std::vector<std::int64_t>{3, 4}));
  EXPECT_FALSE(column_i64_shared_values(column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()})));
  EXPECT_FALSE(column_i64_shared_values(column_from_f64_vec({1})));

  EXPECT_TRUE(dtype_eq(DType::datetime64("UTC"), dtype_clone(DType::datetime64("UTC"))));
  EXPECT_FALSE(dtype_eq(DType::datetime64("UTC"), DType::datetime64()));
  DenseCache cache = DenseCache::of_i64(DenseKind::I64, share_vec(std::vector<std::int64_t>{1}));
  EXPECT_EQ(dense_cache_clone(cache).i64, cache.i64);
}

TEST(ColumnQueries, NarrowIntegerRecheck) {
  struct Case {
    NarrowWidth width;
    std::vector<std::int64_t> values;
    bool kept;
  };
  const std::vector<Case> cases = {
      {NarrowWidth::UInt8, {0, 255}, true},  {NarrowWidth::UInt8, {0, 256}, false},
      {NarrowWidth::UInt8, {-1}, false},     {NarrowWidth::Int8, {-128, 127}, true},
      {NarrowWidth::Int8, {-129}, false},    {NarrowWidth::Int32, {2147483648LL}, false},
      {NarrowWidth::UInt32, {4294967295LL}, true}, {NarrowWidth::UInt64, {0, std::numeric_limits<std::int64_t>::max()}, true},
      {NarrowWidth::UInt64, {-1}, false},
  };
  for (const Case& c : cases) {
    Column out = column_storage_code_rebuild(with_width(column_from_i64_vec(c.values), c.width));
    EXPECT_EQ(out.narrow_width().has_value(), c.kept) << static_cast<int>(c.width) << " " << c.values[0];
  }
  // Values of other kinds are not checked; missing rows go through the Scalars.
  Column mixed = with_width(column_new(DTypeKind::Int64Nullable, {Scalar::int64(5), Scalar::null()}), NarrowWidth::Int8);
  EXPECT_EQ(column_storage_code_rebuild(mixed).narrow_width(), NarrowWidth::Int8);
  EXPECT_EQ(column_storage_code_rebuild(column_from_i64_vec({1000})).narrow_width(), std::nullopt);
}

TEST(ColumnQueries, Float32Recheck) {
  // Already single precision (NaN counts as fitting): returned as it is.
  Column exact = with_width(column_from_f64_vec_hinted({0.5, kNaN}, false), NarrowWidth::Float32);
  Column same = column_storage_code_rebuild(exact);
  EXPECT_EQ(same.storage_ptr(), exact.storage_ptr());
  EXPECT_EQ(same.narrow_width(), NarrowWidth::Float32);

  // 0.1 is not a float32 value: rounded, width kept.
  Column rounded = column_storage_code_rebuild(with_width(column_from_f64_vec({0.5, 0.1}), NarrowWidth::Float32));
  EXPECT_EQ(rounded.narrow_width(), NarrowWidth::Float32);
  EXPECT_EQ(rounded.dtype(), DType(DTypeKind::Float64));
  EXPECT_EQ(dbg(column_values(rounded)),
            dbg(std::vector<Scalar>{Scalar::float64(0.5), Scalar::float64(static_cast<float>(0.1))}));

  // A nullable dtype keeps its dtype after rounding.
  Column nullable = with_width(column_with_dtype(column_from_f64_vec({0.1}), DTypeKind::Float64Nullable), NarrowWidth::Float32);
  EXPECT_EQ(column_storage_code_rebuild(nullable).dtype(), DType(DTypeKind::Float64Nullable));

  // No typed values: rounded one by one and rebuilt.
  Column loose = with_width(scalars_column(DTypeKind::Float64, {Scalar::float64(0.1), Scalar::null(NullKind::NaN)}),
                            NarrowWidth::Float32);
  Column rebuilt = column_storage_code_rebuild(loose);
  EXPECT_EQ(rebuilt.narrow_width(), NarrowWidth::Float32);
  EXPECT_EQ(dbg(column_values(rebuilt)),
            dbg(std::vector<Scalar>{Scalar::float64(static_cast<float>(0.1)), Scalar::null(NullKind::NaN)}));

  // A rebuild that fails drops the width and keeps the values.
  Column odd = with_width(scalars_column(DTypeKind::Int64, {Scalar::float64(0.1)}), NarrowWidth::Float32);
  Column dropped = column_storage_code_rebuild(odd);
  EXPECT_EQ(dropped.narrow_width(), std::nullopt);
  EXPECT_EQ(dropped.storage_ptr(), odd.storage_ptr());
}
