#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/cast/narrow_cast.h"
#include "dot_kernel/cpu_features.h"
#include "types/scalar.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::debug_values;
using qv::columnar::testing::on_both_kernel_paths;
using qv::columnar::testing::valid_bits;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::IntervalClosed;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::types::kNaT;

Column int64_nullable(std::vector<std::optional<std::int64_t>> values) {
  std::vector<Scalar> scalars;
  for (const auto& v : values) scalars.push_back(v ? Scalar::int64(*v) : Scalar::null());
  return column_new(DTypeKind::Int64Nullable, std::move(scalars));
}

struct NarrowCase {
  const char* name;
  std::function<Column()> source;
  NarrowWidth width;
  bool nullable;
  DTypeKind dtype;     // of the result
  const char* values;  // debug texts of the result's values
  const char* valid;
};

TEST(NarrowCast, ValueTable) {
  using W = NarrowWidth;
  const std::vector<NarrowCase> cases = {
      {"int8 wraps", [] { return column_from_i64_vec({300, -1, 127, -129}); }, W::Int8, false, DTypeKind::Int64,
       "Int64(44), Int64(-1), Int64(127), Int64(127)", "1111"},
      {"uint8 wraps", [] { return column_from_i64_vec({300, -1, 127}); }, W::UInt8, false, DTypeKind::Int64,
       "Int64(44), Int64(255), Int64(127)", "111"},
      {"int16 and int32 keep the low bits",
       [] { return column_from_i64_vec({70000, (std::int64_t{1} << 40) + 5}); }, W::Int16, false, DTypeKind::Int64,
       "Int64(4464), Int64(5)", "11"},
      {"int32 sign-extends", [] { return column_from_i64_vec({2147483648, (std::int64_t{1} << 40) - 1}); }, W::Int32,
       false, DTypeKind::Int64, "Int64(-2147483648), Int64(-1)", "11"},
      {"uint32 zero-extends", [] { return column_from_i64_vec({-1, std::numeric_limits<std::int64_t>::min()}); },
       W::UInt32, false, DTypeKind::Int64, "Int64(4294967295), Int64(0)", "11"},
      {"uint64 keeps non-negative values", [] { return column_from_i64_vec({0, 9223372036854775807}); }, W::UInt64,
       false, DTypeKind::Int64, "Int64(0), Int64(9223372036854775807)", "11"},
      {"nullable int16 keeps missing rows", [] { return int64_nullable({70000, std::nullopt}); }, W::Int16, true,
       DTypeKind::Int64Nullable, "Int64(4464), Null(Null)", "10"},
      {"nullable width of an all-valid int column",
       [] { return column_from_i64_vec({-1}); }, W::UInt16, true, DTypeKind::Int64Nullable, "Int64(65535)", "1"},
      {"floats truncate then wrap", [] { return column_from_f64_vec({2.7, -2.7, 300.9, -0.5}); }, W::Int8, false,
       DTypeKind::Int64, "Int64(2), Int64(-2), Int64(44), Int64(0)", "1111"},
      {"floats from 2^51 on take the general road",
       [] { return column_from_f64_vec({4503599627370497.0, 1.0}); }, W::UInt8, false, DTypeKind::Int64,
       "Int64(1), Int64(1)", "11"},
      {"missing float into a nullable width",
       [] { return column_from_scalars({Scalar::float64(1.0), Scalar::float64(kNaN)}); }, W::Int32, true,
       DTypeKind::Int64Nullable, "Int64(1), Null(Null)", "10"},
      {"text goes through int64", [] { return column_new(DTypeKind::Utf8, {Scalar::utf8("300")}); }, W::Int8,
       false, DTypeKind::Int64, "Int64(44)", "1"},
      {"bools become 0 and 1", [] { return column_from_bool_vec({1, 0}); }, W::UInt8, false, DTypeKind::Int64,
       "Int64(1), Int64(0)", "11"},
      {"float32 rounds and overflows to infinity", [] { return column_from_f64_vec({1e40, 0.1, -1e40}); },
       W::Float32, false, DTypeKind::Float64, "Float64(inf), Float64(0.10000000149011612), Float64(-inf)", "111"},
      {"nullable float32", [] { return column_from_scalars({Scalar::float64(0.1), Scalar::null()}); }, W::Float32,
       true, DTypeKind::Float64Nullable, "Float64(0.10000000149011612), Null(Null)", "10"},
      {"float32 from ints", [] { return column_from_i64_vec({16777217}); }, W::Float32, false, DTypeKind::Float64,
       "Float64(16777216.0)", "1"},
  };
  on_both_kernel_paths([&] {
    for (const NarrowCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Column source = c.source();
      const Column result = column_cast_narrow(source, c.width, c.nullable);
      EXPECT_EQ(result.dtype(), DType(c.dtype));
      EXPECT_EQ(result.narrow_width(), c.width);
      EXPECT_EQ(debug_values(result), c.values);
      EXPECT_EQ(valid_bits(result), c.valid);
      EXPECT_FALSE(source.narrow_width());
    }
  });
}

struct RefusalCase {
  const char* name;
  std::function<Column()> source;
  NarrowWidth width;
  bool nullable;
  const char* message;
};

Column period_column(std::vector<Scalar> values) { return column_new(DTypeKind::Period, std::move(values)); }

TEST(NarrowCast, RefusedValuesAndSources) {
  using W = NarrowWidth;
  static constexpr PeriodFreq q_mar{PeriodFreqKind::Quarterly, 3};
  const std::vector<RefusalCase> cases = {
      {"negative uint64 with missing rows", [] { return int64_nullable({-1, std::nullopt}); }, W::UInt64, true,
       "uint64 value 18446744073709551615 is at or above 2**63, which a column cannot hold yet"},
      {"negative uint64 on the typed road", [] { return column_from_i64_vec({5, -2}); }, W::UInt64, false,
       "uint64 value 18446744073709551614 is at or above 2**63, which a column cannot hold yet"},
      {"missing float into a plain int width",
       [] { return column_from_scalars({Scalar::float64(1.0), Scalar::float64(kNaN)}); }, W::Int32, false,
       "Cannot convert non-finite values (NA or inf) to integer"},
      {"infinite float into a plain int width", [] { return column_from_f64_vec({1.0, -kInf}); }, W::Int8, false,
       "Cannot convert non-finite values (NA or inf) to integer"},
      {"infinity into plain uint64", [] { return column_from_f64_vec({kInf}); }, W::UInt64, false,
       "Cannot convert non-finite values (NA or inf) to integer"},
      {"missing int into a plain int width", [] { return int64_nullable({1, std::nullopt}); }, W::Int8, false,
       "Cannot convert non-finite values (NA or inf) to integer"},
      {"float beyond int64", [] { return column_from_f64_vec({1e19}); }, W::Int8, false,
       "cannot cast float 10000000000000000000 to int64 without loss"},
      {"interval", [] { return column_new(DTypeKind::Interval, {Scalar::interval(0, 1, IntervalClosed::Right)}); },
       W::Int8, true, "Cannot cast IntervalArray to dtype Int8"},
      {"timedelta to float32", [] { return column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(1)}); },
       W::Float32, false, "Cannot cast TimedeltaArray to dtype float32"},
      {"datetime to nullable int", [] { return column_from_datetime_vec({0}); }, W::Int32, true,
       "datetime64[ns] cannot be converted to IntegerDtype"},
      {"zoned datetime to plain int",
       [] { return column_new(DType::datetime64("UTC"), {Scalar::datetime64(0)}); }, W::UInt8, false,
       "Converting from datetime64[ns] to uint8 is not supported. Do obj.astype('int64').astype(dtype) instead"},
      {"quarterly period", [] { return period_column({Scalar::null(), Scalar::period(200, q_mar)}); }, W::Int16,
       false, "Converting from period[Q-MAR] to int16 is not supported. Do obj.astype('int64').astype(dtype) instead"},
      {"weekly period", [] { return period_column({Scalar::period(7, PeriodFreq{PeriodFreqKind::Weekly, 6})}); },
       W::UInt64, false,
       "Converting from period[W-SUN] to uint64 is not supported. Do obj.astype('int64').astype(dtype) instead"},
      {"annual period to nullable",
       [] { return period_column({Scalar::period(54, PeriodFreq{PeriodFreqKind::Annual, 12})}); }, W::UInt32, true,
       "period[Y-DEC] cannot be converted to IntegerDtype"},
      {"period of missing values only",
       [] { return period_column({Scalar::null(), Scalar::period(kNaT, q_mar)}); }, W::Int16, false,
       "Converting from period to int16 is not supported. Do obj.astype('int64').astype(dtype) instead"},
  };
  on_both_kernel_paths([&] {
    for (const RefusalCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Column source = c.source();
      try {
        column_cast_narrow(source, c.width, c.nullable);
        ADD_FAILURE() << "cast succeeded";
      } catch (const qv::Error& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  });
  // The column errors carry their own kinds.
  try {
    column_cast_narrow(column_from_i64_vec({-1}), W::UInt64, false);
  } catch (const ColumnError& e) {
    EXPECT_EQ(e.kind(), ColumnError::Kind::UInt64OutOfRange);
    EXPECT_EQ(e.number_a(), 18446744073709551615ULL);
  }
  try {
    column_cast_narrow(column_from_datetime_vec({0}), W::Int8, true);
  } catch (const ColumnError& e) {
    EXPECT_EQ(e.kind(), ColumnError::Kind::UnsupportedCast);
  }
}

TEST(NarrowCast, RecastKeepsTheWidthAndClearsOldOnes) {
  // A tagged column recast to another width is converted afresh.
  const Column int8 = column_cast_narrow(column_from_i64_vec({300}), NarrowWidth::Int8, false);
  const Column uint16 = column_cast_narrow(int8, NarrowWidth::UInt16, true);
  EXPECT_EQ(uint16.narrow_width(), NarrowWidth::UInt16);
  EXPECT_EQ(uint16.dtype(), DType(DTypeKind::Int64Nullable));
  EXPECT_EQ(debug_values(uint16), "Int64(44)");
  const Column f32 = column_cast_narrow(int8, NarrowWidth::Float32, false);
  EXPECT_EQ(f32.narrow_width(), NarrowWidth::Float32);
  EXPECT_EQ(debug_values(f32), "Float64(44.0)");
}

TEST(RoundToF32, ByBacking) {
  // NaN-free buffer: a new NaN-free buffer sharing the validity.
  const Column finite = column_from_f64_vec({0.1, 1e40});
  ASSERT_NE(finite.storage().get_if<F64Buffer>(), nullptr);
  ASSERT_EQ(finite.storage().get_if<F64Buffer>()->nan_free, 1);
  const auto a = column_round_to_f32(finite);
  ASSERT_TRUE(a.has_value());
  const F64Buffer* rounded = a->storage().get_if<F64Buffer>();
  ASSERT_NE(rounded, nullptr);
  EXPECT_EQ(rounded->nan_free, 1);
  EXPECT_EQ(debug_values(*a), "Float64(0.10000000149011612), Float64(inf)");
  EXPECT_FALSE(a->narrow_width());

  // All rows valid but holding NaN (trusted hint): rounded, NaN kept as a valid row.
  const auto b = column_round_to_f32(column_from_f64_vec_hinted({kNaN, 0.5}, false));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(debug_values(*b), "Float64(NaN), Float64(0.5)");

  // Missing rows: a NaN row that the mask called valid becomes missing too.
  std::vector<double> with_gap{0.1, kNaN, 2.0};
  const Column gappy = column_from_f64_vec_with_validity(with_gap, validity_from_words({0b011}, 3));
  const auto c = column_round_to_f32(gappy);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(valid_bits(*c), "100");
  const auto c_values = column_f64_with_validity(*c);
  ASSERT_TRUE(c_values.has_value());
  EXPECT_EQ(c_values->values[0], static_cast<double>(0.1f));
  EXPECT_EQ(c_values->values[2], 2.0);

  // No typed float values: none.
  EXPECT_FALSE(column_round_to_f32(column_from_i64_vec({1})).has_value());
  EXPECT_FALSE(column_round_to_f32(column_new(DTypeKind::Float64Nullable, {Scalar::float64(1.0)})).has_value());
}

}  // namespace
