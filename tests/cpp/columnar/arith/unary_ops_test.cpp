#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/arith/unary_ops.h"
#include "parallel_test_support.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::scalars_column;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::kMin;
using qv::types::kNaT;

using F64Rows = std::vector<std::optional<double>>;
using I64Rows = std::vector<std::optional<std::int64_t>>;

// Rows as seen by a reader: missing by the mask or by the value, else the number.
F64Rows read_f64_rows(const Column& c) {
  const auto values = column_values(c);
  F64Rows out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!validity_is_valid(c.validity(), i) || values[i].is_missing()) {
      out.push_back(std::nullopt);
    } else {
      out.push_back(values[i].as_f64());
    }
  }
  return out;
}

I64Rows read_i64_rows(const Column& c) {
  const auto values = column_values(c);
  I64Rows out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!validity_is_valid(c.validity(), i) || values[i].is_missing()) {
      out.push_back(std::nullopt);
    } else {
      out.push_back(values[i].as_int64());
    }
  }
  return out;
}

::testing::AssertionResult same_rows(const F64Rows& got, const F64Rows& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " rows, want " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool same = got[i].has_value() == want[i].has_value() &&
                      (!got[i] || std::bit_cast<std::uint64_t>(*got[i]) == std::bit_cast<std::uint64_t>(*want[i]));
    if (!same)
      return ::testing::AssertionFailure() << "row " << i << ": " << (got[i] ? std::to_string(*got[i]) : "missing")
                                           << " want " << (want[i] ? std::to_string(*want[i]) : "missing");
  }
  return ::testing::AssertionSuccess();
}

// The error of `fn`, which must throw TypesError.
TypesError types_error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const TypesError& e) {
    return e;
  }
  ADD_FAILURE() << "no TypesError";
  return TypesError::value_is_missing(NullKind::Null);
}

// ---- abs and negation ----

TEST(ColumnUnary, IntegersWrapOnEveryPath) {
  const Column all_valid = column_from_i64_vec({-3, 0, kMin, 7});
  const Column masked = column_from_i64_vec_with_validity({-3, 0, kMin, 7}, mask_of({1, 1, 1, 0}));
  const Column scalars =
      scalars_column(DTypeKind::Int64, {Scalar::int64(-3), Scalar::int64(0), Scalar::int64(kMin), Scalar::null()});
  for (const Column* c : {&all_valid, &masked, &scalars}) {
    const bool last_missing = c != &all_valid;
    const std::optional<std::int64_t> last = last_missing ? std::nullopt : std::optional<std::int64_t>(7);
    const std::optional<std::int64_t> last_neg = last_missing ? std::nullopt : std::optional<std::int64_t>(-7);
    const Column a = column_abs(*c);
    const Column n = column_negate(*c);
    EXPECT_EQ(a.dtype(), DType(DTypeKind::Int64));
    EXPECT_EQ(read_i64_rows(a), (I64Rows{3, 0, kMin, last}));
    EXPECT_EQ(read_i64_rows(n), (I64Rows{3, 0, kMin, last_neg}));
  }
  // The typed path with a mask shares it.
  EXPECT_TRUE(column_abs(masked).validity().shares_words_with(masked.validity()));
}

TEST(ColumnUnary, FloatsClearOrFlipTheSignBit) {
  const Column dense = column_from_f64_vec({-0.0, -kInf, 2.5});
  EXPECT_TRUE(same_rows(read_f64_rows(column_abs(dense)), {0.0, kInf, 2.5}));
  EXPECT_TRUE(same_rows(read_f64_rows(column_negate(dense)), {0.0, kInf, -2.5}));
  EXPECT_TRUE(same_rows(read_f64_rows(column_negate(column_from_f64_vec({0.0}))), {-0.0}));
  // Finiteness is kept, so a known flag carries over.
  const Column finite = column_abs(column_from_f64_vec({-1.0, 2.0}));
  const auto* b = finite.storage().get_if<F64Buffer>();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->finite.get(), nullptr);
  EXPECT_TRUE(*b->finite.get());

  // NaN-coded buffer with missing rows: the same backing kind over the same mask.
  const Column coded = column_from_f64_vec({-1.0, kNaN, 2.0});
  const Column coded_abs = column_abs(coded);
  EXPECT_TRUE(same_rows(read_f64_rows(coded_abs), {1.0, std::nullopt, 2.0}));
  EXPECT_NE(coded_abs.storage().get_if<F64Buffer>(), nullptr);
  EXPECT_TRUE(coded_abs.validity().shares_words_with(coded.validity()));
  EXPECT_TRUE(same_rows(read_f64_rows(column_negate(coded)), {1.0, std::nullopt, -2.0}));

  // A separate mask: hidden rows are computed but stay missing.
  const Column masked = column_from_f64_vec_with_validity({-1.0, -2.0, 3.0}, mask_of({1, 0, 1}));
  EXPECT_TRUE(same_rows(read_f64_rows(column_abs(masked)), {1.0, std::nullopt, 3.0}));
  EXPECT_TRUE(same_rows(read_f64_rows(column_negate(masked)), {1.0, std::nullopt, -3.0}));
  EXPECT_TRUE(column_negate(masked).validity().shares_words_with(masked.validity()));

  // Materialised values: NaN and Null pass unchanged.
  const Column scalars = scalars_column(DTypeKind::Float64, {Scalar::float64(-1.5), Scalar::null(NullKind::NaN)});
  EXPECT_TRUE(same_rows(read_f64_rows(column_abs(scalars)), {1.5, std::nullopt}));
}

TEST(ColumnUnary, OtherDtypes) {
  const Column flags = column_from_bool_vec({1, 0});
  const Column flags_abs = column_abs(flags);
  EXPECT_EQ(flags_abs.dtype(), DType(DTypeKind::Bool));
  EXPECT_TRUE(column_values(flags_abs)[0].as_bool());
  EXPECT_FALSE(column_values(flags_abs)[1].as_bool());
  const TypesError e = types_error_of([&] { column_negate(flags); });
  EXPECT_EQ(e.kind(), TypesError::Kind::NonNumericValue);
  EXPECT_EQ(e.text(), "Bool(true)");
  EXPECT_EQ(e.dtype_a(), DType(DTypeKind::Bool));

  const Column spans = column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(-5), Scalar::timedelta64(kNaT)});
  for (const Column& r : {column_abs(spans), column_negate(spans)}) {
    EXPECT_EQ(r.dtype(), DType(DTypeKind::Timedelta64));
    EXPECT_EQ(column_values(r)[0].as_timedelta_ns(), 5);
    EXPECT_TRUE(column_values(r)[1].is_missing());
  }

  const DType utc = DType::datetime64("UTC");
  const Column instants = column_new(utc, {Scalar::datetime64(kNaT), Scalar::datetime64(1000)});
  EXPECT_EQ(types_error_of([&] { column_abs(instants); }).message(),
            "value Datetime64(1000) has non-numeric dtype Datetime64 { tz: Some(\"UTC\") }");
  EXPECT_EQ(types_error_of([&] { column_negate(instants); }).kind(), TypesError::Kind::NonNumericValue);
  const Column only_nat = column_new(utc, {Scalar::datetime64(kNaT)});
  const Column nat_abs = column_abs(only_nat);
  EXPECT_EQ(nat_abs.dtype(), utc);
  EXPECT_TRUE(column_values(nat_abs)[0].is_missing());

  EXPECT_EQ(types_error_of([] { column_abs(column_new(DTypeKind::Utf8, {Scalar::utf8("a")})); }).kind(),
            TypesError::Kind::NonNumericValue);
  const Column nulls = scalars_column(DTypeKind::Null, {Scalar::null(), Scalar::null(NullKind::NaN)});
  EXPECT_EQ(column_values(column_negate(nulls)).size(), 2u);
}

// The fixed gate: parallel from 200,000 rows with at least 2 workers; both give the same bits.
TEST(ColumnUnary, ParallelPassMatchesTheSerialOne) {
  const std::size_t n = 300'001;
  std::vector<double> values(n);
  std::vector<int> valid(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = (static_cast<double>(i) - 150'000.5) / 7.0;
    valid[i] = i % 5 != 0;
  }
  const Column masked = column_from_f64_vec_with_validity(values, mask_of(valid));
  const auto run = [&] {
    return std::vector<F64Rows>{read_f64_rows(column_abs(masked)), read_f64_rows(column_negate(masked)),
                                read_f64_rows(column_round(masked, 2))};
  };
  std::vector<F64Rows> serial, parallel;
  {
    WorkerCountGuard one(1);
    serial = run();
  }
  {
    qv::columnar::testing::ParallelGuard four(4);
    parallel = run();
    // The parallel pass really starts workers: with none allowed to start, it fails.
    test_hooks::limit_thread_starts(0);
    EXPECT_EQ(panic_text([&] { column_abs(masked); }).rfind("failed to spawn thread", 0), 0u);
    const Column small = column_from_f64_vec_with_validity(std::vector<double>(199'999, -1.0),
                                                           mask_of(std::vector<int>(199'999, 1)));
    EXPECT_EQ(panic_text([&] { column_abs(small); }), "");
    test_hooks::limit_thread_starts(-1);
  }
  for (std::size_t k = 0; k < serial.size(); ++k) EXPECT_TRUE(same_rows(parallel[k], serial[k])) << "operation " << k;
}

// ---- rounding ----

TEST(ColumnRound, FloatsRoundHalfToEven) {
  struct Case {
    std::vector<double> values;
    std::int32_t decimals;
    F64Rows want;
  };
  const Case cases[] = {
      {{0.5, 1.5, 2.5, -0.5}, 0, {0.0, 2.0, 2.0, -0.0}},
      {{1.25}, 1, {1.2}},
      {{1234.5, -1250.0}, -2, {1200.0, -1200.0}},
      {{0.125, 2.675}, 2, {std::rint(0.125 * 100) / 100, std::rint(2.675 * 100) / 100}},
      {{1e308, 0.5}, 1, {kInf, 0.5}},  // the scaled product overflows to an infinity
      {{3.0, 2.5}, 400, {std::nullopt, std::nullopt}},
      {{3.0, 2.5}, -400, {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const Column r = column_round(column_from_f64_vec(c.values), c.decimals);
    EXPECT_EQ(r.dtype(), DType(DTypeKind::Float64));
    EXPECT_TRUE(same_rows(read_f64_rows(r), c.want)) << "decimals " << c.decimals;
  }
}

TEST(ColumnRound, UnchangedCopies) {
  for (const std::vector<double>& values : {std::vector<double>{1.0, 2.0}, std::vector<double>{kInf, -kInf, 0.0},
                                            std::vector<double>{}}) {
    const Column c = column_from_f64_vec(values);
    const Column r = column_round(c, 3);
    // The values were not recomputed: the buffer is shared.
    EXPECT_EQ(column_f64_slice(r)->data(), column_f64_slice(c)->data());
  }
  // A value whose scaled product would overflow is computed.
  const Column big = column_from_f64_vec({1e300});
  EXPECT_NE(column_f64_slice(column_round(big, 10))->data(), column_f64_slice(big)->data());

  const Column ints = column_from_i64_vec({15, 25});
  for (std::int32_t d : {0, 2}) EXPECT_EQ(read_i64_rows(column_round(ints, d)), (I64Rows{15, 25}));
  const Column flags = column_from_bool_vec({1, 0});
  EXPECT_EQ(column_round(flags, -3).dtype(), DType(DTypeKind::Bool));
  EXPECT_TRUE(column_values(column_round(flags, -3))[0].as_bool());
}

TEST(ColumnRound, IntegersToNegativeDecimals) {
  EXPECT_EQ(read_i64_rows(column_round(column_from_i64_vec({15, 25, -15}), -1)), (I64Rows{20, 20, -20}));
  EXPECT_EQ(read_i64_rows(column_round(column_from_i64_vec({std::numeric_limits<std::int64_t>::max(), 7}), -40)),
            (I64Rows{0, 0}));
  const Column masked = column_from_i64_vec_with_validity({149, 99}, mask_of({1, 0}));
  EXPECT_EQ(read_i64_rows(column_round(masked, -2)), (I64Rows{100, std::nullopt}));
  const Column scalars = scalars_column(DTypeKind::Int64, {Scalar::null(), Scalar::int64(-250)});
  const Column r = column_round(scalars, -2);
  EXPECT_EQ(r.dtype(), DType(DTypeKind::Int64));
  EXPECT_EQ(read_i64_rows(r), (I64Rows{std::nullopt, -200}));
}

TEST(ColumnRound, MaskedFloats) {
  const Column coded = column_from_f64_vec({1.26, kNaN, -0.04});
  const Column coded_r = column_round(coded, 1);
  EXPECT_TRUE(same_rows(read_f64_rows(coded_r), {1.3, std::nullopt, -0.0}));
  EXPECT_TRUE(coded_r.validity().shares_words_with(coded.validity()));

  const Column masked = column_from_f64_vec_with_validity({1.26, 9.99}, mask_of({1, 0}));
  EXPECT_TRUE(same_rows(read_f64_rows(column_round(masked, 1)), {1.3, std::nullopt}));
}

TEST(ColumnRound, Float32TaggedColumnsRoundInSinglePrecision) {
  const auto tagged = [](Column c) {
    ColumnParts p = std::move(c).into_parts();
    p.narrow_width = NarrowWidth::Float32;
    return Column(std::move(p));
  };
  // 0.125f * 100 = 12.5 rounds to 12: 0.12 in float, widened.
  const Column one = column_round(tagged(column_from_f64_vec({0.125, -2.5})), 2);
  EXPECT_EQ(one.narrow_width(), NarrowWidth::Float32);
  EXPECT_TRUE(same_rows(read_f64_rows(one), {double{0.12f}, -2.5}));

  const Column coded = tagged(column_from_f64_vec({0.125, kNaN}));
  const Column coded_r = column_round(coded, 2);
  EXPECT_EQ(coded_r.narrow_width(), NarrowWidth::Float32);
  EXPECT_TRUE(same_rows(read_f64_rows(coded_r), {double{0.12f}, std::nullopt}));
  EXPECT_TRUE(coded_r.validity().shares_words_with(coded.validity()));

  // A scale that does not fit a float falls back to the double rounding.
  const Column wide = column_round(tagged(column_from_f64_vec({0.5})), 40);
  EXPECT_TRUE(same_rows(read_f64_rows(wide), {std::rint(0.5 * 1e40) / 1e40}));
}

TEST(ColumnRound, MaterialisedValues) {
  const TypesError e = types_error_of([] { column_round(column_new(DTypeKind::Utf8, {Scalar::utf8("x")}), 1); });
  EXPECT_EQ(e.kind(), TypesError::Kind::NonNumericValue);

  const Column nulls = column_round(scalars_column(DTypeKind::Null, {Scalar::null(), Scalar::null()}), 2);
  EXPECT_EQ(nulls.dtype(), DType(DTypeKind::Float64));
  EXPECT_TRUE(same_rows(read_f64_rows(nulls), {std::nullopt, std::nullopt}));

  // Nullable integers and bools are not Int64 / Bool: they round as floats.
  const Column nullable = column_new(DTypeKind::Int64Nullable, {Scalar::int64(15), Scalar::null()});
  EXPECT_TRUE(same_rows(read_f64_rows(column_round(nullable, -1)), {20.0, std::nullopt}));
  const Column flags = column_new(DTypeKind::BoolNullable, {Scalar::boolean(true), Scalar::null()});
  EXPECT_TRUE(same_rows(read_f64_rows(column_round(flags, 0)), {1.0, std::nullopt}));
}

}  // namespace
