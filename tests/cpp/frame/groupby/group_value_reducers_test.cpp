#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame_test_support.h"
#include "types/scalar_reductions.h"

namespace qv::frame {
namespace {
namespace group_value_reducers_test_local {

using testing::kNaN;
using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kNaT = types::kNaT;

Scalar null_nan() { return Scalar::null(NullKind::NaN); }

// Tag and payload in one text, so a table row compares kind and value at once.
std::string shown(const Scalar& v) { return types::scalar_debug(v); }

struct Case {
  const char* what;
  const char* name;
  DTypeKind dtype;
  std::vector<Scalar> values;
  Scalar expected;
};

TEST(GroupValueReducers, ReducesOneGroupByName) {
  const std::vector<Case> cases = {
      {"first skips Null and NaN", "first", DTypeKind::Float64,
       {Scalar::null(), Scalar::float64(kNaN), Scalar::float64(3.0)}, Scalar::float64(3.0)},
      {"first of Null and NaT", "first", DTypeKind::Datetime64, {Scalar::null(), Scalar::datetime64(kNaT)}, null_nan()},
      {"first of nothing", "first", DTypeKind::Float64, {}, null_nan()},
      {"first takes a Bool false", "first", DTypeKind::Bool, {Scalar::null(), Scalar::boolean(false)},
       Scalar::boolean(false)},
      {"last skips a trailing NaT", "last", DTypeKind::Datetime64, {Scalar::datetime64(7), Scalar::datetime64(kNaT)},
       Scalar::datetime64(7)},
      {"size counts missing values", "size", DTypeKind::Float64, {Scalar::null(), Scalar::int64(1)}, Scalar::int64(2)},
      {"count skips missing values", "count", DTypeKind::Float64, {Scalar::null(), Scalar::int64(1)}, Scalar::int64(1)},
      {"Int64 sum past 64 bits", "sum", DTypeKind::Int64, {Scalar::int64(kI64Max), Scalar::int64(1)},
       Scalar::float64(9223372036854775808.0)},
      {"Int64 sum skips Null", "sum", DTypeKind::Int64, {Scalar::int64(1), Scalar::null(), Scalar::int64(2)},
       Scalar::int64(3)},
      {"Int64 sum of nothing", "sum", DTypeKind::Int64, {}, Scalar::int64(0)},
      {"Bool sum counts true", "sum", DTypeKind::Bool,
       {Scalar::boolean(true), Scalar::boolean(true), Scalar::boolean(false), Scalar::null()}, Scalar::int64(2)},
      {"Bool sum with a float falls back", "sum", DTypeKind::Bool, {Scalar::boolean(true), Scalar::float64(0.5)},
       Scalar::float64(1.5)},
      {"text sum concatenates", "sum", DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null(), Scalar::utf8("b")},
       Scalar::utf8("ab")},
      {"text sum of missing values", "sum", DTypeKind::Utf8, {Scalar::null(), Scalar::null(NullKind::NaN)},
       Scalar::int64(0)},
      {"object sum concatenates", "sum", DTypeKind::Null, {Scalar::utf8("x"), Scalar::null(), Scalar::utf8("y")},
       Scalar::utf8("xy")},
      {"object sum adds numbers", "sum", DTypeKind::Utf8, {Scalar::int64(4), Scalar::null(), Scalar::boolean(true)},
       Scalar::int64(5)},
      {"object sum of fractions", "sum", DTypeKind::Utf8, {Scalar::int64(4), Scalar::float64(0.5)},
       Scalar::float64(4.5)},
      {"object min compares numbers", "min", DTypeKind::Utf8, {Scalar::int64(4), Scalar::float64(0.5)},
       Scalar::float64(0.5)},
      {"object max compares texts", "max", DTypeKind::Utf8, {Scalar::utf8("b"), Scalar::null(), Scalar::utf8("c")},
       Scalar::utf8("c")},
      {"duration sum skips NaT", "sum", DTypeKind::Timedelta64,
       {Scalar::timedelta64(5), Scalar::timedelta64(kNaT), Scalar::null(), Scalar::timedelta64(6)},
       Scalar::timedelta64(11)},
      {"duration sum past 64 bits", "sum", DTypeKind::Timedelta64,
       {Scalar::timedelta64(kI64Max), Scalar::timedelta64(kI64Max)}, Scalar::float64(2.0 * 9223372036854775807.0)},
      {"duration sum of nothing", "sum", DTypeKind::Timedelta64, {}, Scalar::timedelta64(0)},
      {"kurtosis as kurt", "kurtosis", DTypeKind::Float64,
       {Scalar::float64(1), Scalar::float64(2), Scalar::float64(4), Scalar::float64(9)},
       types::scalar_values_kurt(std::vector<Scalar>{Scalar::float64(1), Scalar::float64(2), Scalar::float64(4),
                                                     Scalar::float64(9)})},
      {"std with ddof 1", "std", DTypeKind::Float64, {Scalar::float64(1), Scalar::float64(3)},
       Scalar::float64(std::sqrt(2.0))},
      {"nunique skips missing and repeats", "nunique", DTypeKind::Float64,
       {Scalar::float64(1), Scalar::float64(kNaN), Scalar::float64(1), Scalar::float64(2)}, Scalar::int64(2)},
  };
  for (const Case& c : cases) {
    const Scalar got = aggregate_group_values(c.name, c.values, DType(c.dtype));
    EXPECT_EQ(shown(got), shown(c.expected)) << c.what;
  }
}

TEST(GroupValueReducers, ObjectCellsThatDoNotAddOrCompareAreRefused) {
  // Skipping them would answer a wrong sum or a missing extreme.
  const std::vector<Scalar> mixed = {Scalar::utf8("x"), Scalar::int64(4)};
  for (const char* name : {"sum", "min", "max"}) {
    for (DTypeKind kind : {DTypeKind::Utf8, DTypeKind::Null}) {
      EXPECT_EQ(testing::rejection_of([&] { aggregate_group_values(name, mixed, DType(kind)); }),
                std::string("agg function failed [how->") + name + ",dtype->object]");
    }
  }
}

TEST(GroupValueReducers, RefusesNamesOutsideItsTable) {
  const std::vector<Scalar> values = {Scalar::int64(1)};
  for (const char* name : {"Sum", "sum ", "idxmax", "quantile", "ohlc", "any", "all", ""}) {
    EXPECT_EQ(testing::rejection_of([&] { aggregate_group_values(name, values, DType(DTypeKind::Int64)); }),
              std::string("unsupported groupby aggregation: '") + name + "'");
  }
}

TEST(GroupValueReducers, ProductStaysExactWhileItCan) {
  const std::vector<std::pair<std::vector<Scalar>, Scalar>> cases = {
      {{Scalar::int64(3), Scalar::null(), Scalar::int64(-4)}, Scalar::int64(-12)},
      {{Scalar::int64(kI64Max), Scalar::int64(2)}, Scalar::float64(2.0 * 9223372036854775807.0)},
      {{Scalar::int64(3), Scalar::float64(0.5)}, Scalar::float64(1.5)},
      {{Scalar::boolean(true), Scalar::int64(7)}, Scalar::int64(7)},
      {{}, Scalar::int64(1)},
  };
  for (const auto& [values, expected] : cases) EXPECT_EQ(shown(group_scalars_prod(values)), shown(expected));
}

TEST(GroupValueReducers, NumericNamesRefusedOverText) {
  const Column text = testing::objects({Scalar::null(), Scalar::utf8("zz"), Scalar::utf8("a")});
  const Column no_text = testing::objects({Scalar::null(), Scalar::int64(3)});
  for (const char* name : {"var", "mean", "prod", "median"}) {
    EXPECT_EQ(testing::rejection_of([&] { reject_numeric_agg_on_strings(name, text); }),
              std::string("agg function failed [how->") + name + ",dtype->object]");
  }
  for (const char* name : {"std", "sem", "skew"}) {
    EXPECT_EQ(testing::rejection_of([&] { reject_numeric_agg_on_strings(name, text); }),
              "could not convert string to float: 'zz'");
    EXPECT_EQ(testing::rejection_of([&] { reject_numeric_agg_on_strings(name, no_text); }), "no error");
  }
  for (const char* name : {"sum", "min", "first", "count", "Mean"}) {
    EXPECT_EQ(testing::rejection_of([&] { reject_numeric_agg_on_strings(name, text); }), "no error");
  }
  EXPECT_EQ(testing::rejection_of([&] { reject_numeric_agg_on_strings("mean", testing::ints({1})); }), "no error");
}

TEST(GroupValueReducers, TextSumKeepsAnObjectColumn) {
  const Column source = testing::objects({Scalar::utf8("a")});
  const Column out = column_from_group_scalars("sum", source, {Scalar::utf8("ab"), Scalar::int64(0)});
  EXPECT_EQ(out.dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(shown(columnar::column_values(out)[1]), shown(Scalar::int64(0)));
  const Column mixed = column_from_group_scalars("max", testing::ints({1}), {Scalar::int64(1), Scalar::float64(2.5)});
  EXPECT_EQ(mixed.dtype().kind(), DTypeKind::Float64);
}

TEST(GroupValueReducers, NullColumnsBecomeFloat64InPlace) {
  const Column nulls = columnar::column_new(DType(DTypeKind::Null), {Scalar::null(), Scalar::null()});
  ASSERT_EQ(nulls.dtype().kind(), DTypeKind::Null);
  const DataFrame f = testing::frame_of({{"a", nulls}, {"b", testing::ints({1, 2})}, {"a", nulls}});
  const DataFrame out = cast_null_columns_to_float64(f);
  EXPECT_EQ(testing::names_of(out), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(testing::kind_at(out, 0), DTypeKind::Float64);
  EXPECT_EQ(testing::kind_at(out, 1), DTypeKind::Int64);
  EXPECT_EQ(testing::kind_at(out, 2), DTypeKind::Float64);
  EXPECT_TRUE(columnar::column_values(*frame_column_at(out, 2))[1].is_missing());
  EXPECT_EQ(testing::kind_at(f, 0), DTypeKind::Null);  // the input is untouched
}

}  // namespace group_value_reducers_test_local
}  // namespace
}  // namespace qv::frame
