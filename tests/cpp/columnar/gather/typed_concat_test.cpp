#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/typed_concat.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::valid_rows;
using qv::types::DType;
using qv::types::DTypeKind;

namespace {

using qv::columnar::testing::kNaN;

// A Float64 column whose typed values are exactly `values` (a NaN stays a valid row).
Column raw_f64(std::vector<double> values) {
  const std::uint64_t n = values.size();
  return Column(DType(DTypeKind::Float64), f64_buffer_storage_maybe_nan(share_vec(std::move(values)), FiniteHint::Unknown),
                validity_new_all_valid(n));
}

Column nullable_f64(std::vector<double> values, const std::vector<bool>& valid) {
  return column_from_f64_vec_with_validity(std::move(values), mask_of(valid));
}

// Missing rows hold NaT, read through the typed nanosecond view.
Column datetime(std::vector<std::int64_t> nanos, std::optional<std::string> tz, const std::vector<bool>& valid) {
  std::vector<qv::types::Scalar> values;
  for (std::size_t i = 0; i < nanos.size(); ++i)
    values.push_back(valid[i] ? qv::types::Scalar::datetime64(nanos[i]) : qv::types::Scalar::null(qv::types::NullKind::NaT));
  return column_new(DType::datetime64(std::move(tz)), std::move(values));
}

std::optional<Column> concat(std::initializer_list<const Column*> cols) {
  const std::vector<const Column*> list(cols);
  return column_concat(list);
}

}  // namespace

TEST(TypedConcat, RefusesEmptyAndMixedInputs) {
  EXPECT_FALSE(column_concat({}).has_value());
  const Column f = raw_f64({1.0});
  const Column i = column_from_i64_vec({1, 2});
  const Column u = column_from_utf8_buffer({'a'}, {0, 1});
  EXPECT_FALSE(concat({&f, &i}).has_value());
  EXPECT_FALSE(concat({&i, &f}).has_value());
  EXPECT_FALSE(concat({&u, &u}).has_value());
  EXPECT_FALSE(column_f64_with_validity_list(std::vector<const Column*>{&f, &i}).has_value());
}

TEST(TypedConcat, Float64NaNAndMissingRowsBecomeMissingZeros) {
  const Column a = raw_f64({1.0, kNaN});
  const Column b = nullable_f64({7.5, 2.0}, {false, true});
  const auto r = concat({&a, &b});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->dtype().is(DTypeKind::Float64));
  EXPECT_EQ(valid_rows(*r), (std::vector<bool>{true, false, false, true}));
  const auto view = column_f64_with_validity(*r);
  ASSERT_TRUE(view.has_value());
  const std::vector<double> values(view->values.begin(), view->values.end());
  EXPECT_EQ(values, (std::vector<double>{1.0, 0.0, 0.0, 2.0}));
  EXPECT_FALSE(std::signbit(values[1]));
}

TEST(TypedConcat, Float64MasksLandAtUnalignedRowOffsets) {
  // 70 + 3 + 130 rows: the second and third masks start mid-word.
  std::vector<double> v1(70), v2(3), v3(130);
  std::vector<bool> m1(70), m2(3), m3(130);
  for (std::size_t i = 0; i < 70; ++i) v1[i] = static_cast<double>(i), m1[i] = i % 3 != 0;
  for (std::size_t i = 0; i < 3; ++i) v2[i] = 100.0 + static_cast<double>(i), m2[i] = i != 1;
  for (std::size_t i = 0; i < 130; ++i) v3[i] = 200.0 + static_cast<double>(i), m3[i] = i % 64 != 63;
  const Column a = nullable_f64(v1, m1), b = nullable_f64(v2, m2), c = nullable_f64(v3, m3);
  const auto r = concat({&a, &b, &c});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(column_len(*r), 203u);
  std::vector<bool> expect_valid;
  std::vector<double> expect_values;
  for (auto [v, m] : {std::pair{&v1, &m1}, std::pair{&v2, &m2}, std::pair{&v3, &m3}}) {
    for (std::size_t i = 0; i < v->size(); ++i) {
      expect_valid.push_back((*m)[i]);
      expect_values.push_back((*m)[i] ? (*v)[i] : 0.0);
    }
  }
  EXPECT_EQ(valid_rows(*r), expect_valid);
  const auto view = column_f64_with_validity(*r);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::vector<double>(view->values.begin(), view->values.end()), expect_values);
}

TEST(TypedConcat, AllValidFloat64GivesThePlainBacking) {
  const Column a = raw_f64({1.0, 2.0});
  const Column b = column_from_f64_vec({3.0});
  const auto r = concat({&a, &b});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->validity().is_all_valid_form());
  EXPECT_NE(r->storage().tag(), StorageTag::F64NullableVec);
  const auto s = column_f64_slice(*r);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(std::vector<double>(s->begin(), s->end()), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(TypedConcat, Datetime64KeepsTheZoneAndRefusesMixedZones) {
  const Column u1 = datetime({1, 2}, "UTC", {true, false});
  const Column u2 = datetime({3}, "UTC", {true});
  const Column naive = datetime({4}, std::nullopt, {true});
  const Column other = datetime({5}, "Europe/Paris", {true});

  const auto r = concat({&u1, &u2});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(valid_rows(*r), (std::vector<bool>{true, false, true}));
  // Values are copied as they are, the missing row's NaT included.
  const auto* held = r->storage().get_if<DatetimeNullableVec>();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->data, (std::vector<std::int64_t>{1, qv::types::kNaT, 3}));
  EXPECT_EQ(column_values(*r)[2].as_datetime_ns(), 3);
  // A nullable vector has no typed nanosecond view: the caller concatenates.
  EXPECT_FALSE(concat({&*r, &u2}).has_value());

  EXPECT_FALSE(concat({&u1, &naive}).has_value());
  EXPECT_FALSE(concat({&naive, &u1}).has_value());
  EXPECT_FALSE(concat({&u1, &other}).has_value());
  const auto both_naive = concat({&naive, &naive});
  ASSERT_TRUE(both_naive.has_value());
  EXPECT_EQ(both_naive->dtype(), DType::datetime64());
  EXPECT_EQ(column_len(*both_naive), 2u);
}
