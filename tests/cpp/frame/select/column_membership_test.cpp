#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/select/column_membership.h"
#include "frame/select/needle_set.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace column_membership_test_local {

using index::DuplicateKeep;
using testing::error_of;
using testing::ints;
using testing::kNaN;
using types::Scalar;
using Flags = std::vector<std::uint8_t>;

columnar::ValidityMask mask_of(const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(valid.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  return columnar::validity_from_words(std::move(words), valid.size());
}

Flags flags_of(const Column& c) {
  const auto s = columnar::column_bool_slice(c);
  EXPECT_TRUE(s.has_value());
  return s ? Flags(s->begin(), s->end()) : Flags{};
}

std::vector<Scalar> int_scalars(std::vector<std::int64_t> v) {
  std::vector<Scalar> out;
  for (auto x : v) out.push_back(Scalar::int64(x));
  return out;
}

TEST(ColumnMembership, DenseTableLimits) {
  const auto at_limit = dense_int64_needles(int_scalars({0, 16'777'215}));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->flags.size(), 16'777'216u);
  EXPECT_FALSE(dense_int64_needles(int_scalars({0, 16'777'216})).has_value());
  EXPECT_FALSE(dense_int64_needles({}).has_value());
  EXPECT_FALSE(dense_int64_needles(std::vector<Scalar>{Scalar::int64(1), Scalar::float64(2.0)}).has_value());
  // The full int64 range must not wrap into a small span.
  EXPECT_FALSE(dense_int64_needles(int_scalars({INT64_MIN, INT64_MAX})).has_value());
  const auto t = dense_int64_needles(int_scalars({-3, 2}));
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->contains(-3));
  EXPECT_FALSE(t->contains(0));
  EXPECT_FALSE(t->contains(INT64_MIN));
  EXPECT_FALSE(t->contains(INT64_MAX));
}

// Each column route gives the same answers as the set's own test.
TEST(ColumnMembership, IsinRoutes) {
  const std::vector<Scalar> wanted = int_scalars({2, 4, 1'000'000});
  const NeedleSet set = needle_set_from_scalars(wanted);
  const auto table = dense_int64_needles(wanted);
  ASSERT_TRUE(table.has_value());
  const Column plain = ints({1, 2, 4, -7, 1'000'000});
  EXPECT_EQ(flags_of(column_isin(plain, set, &*table)), (Flags{0, 1, 1, 0, 1}));
  EXPECT_EQ(flags_of(column_isin(plain, set, nullptr)), (Flags{0, 1, 1, 0, 1}));
  const Column with_missing = columnar::column_from_scalars({Scalar::int64(2), Scalar::null(), Scalar::int64(3)});
  EXPECT_EQ(flags_of(column_isin(with_missing, set, &*table)), (Flags{1, 0, 0}));
  std::vector<Scalar> and_null = wanted;
  and_null.push_back(Scalar::null());
  const NeedleSet set_null = needle_set_from_scalars(and_null);
  EXPECT_EQ(flags_of(column_isin(with_missing, set_null, &*table)), (Flags{1, 1, 0}));
}

TEST(ColumnMembership, IsinFloats) {
  const Column x = columnar::column_from_f64_vec_with_validity({-0.0, 0.5, kNaN, 3.0, 7.0}, mask_of({1, 1, 1, 0, 1}));
  // Few needles (linear) and many (hashed) answer alike; -0.0 finds 0.0. A masked row
  // reads as a missing float and so matches a NaN needle.
  for (std::uint64_t extra : {0u, 40u}) {
    std::vector<Scalar> members = {Scalar::float64(0.0), Scalar::float64(7.0)};
    for (std::uint64_t k = 0; k < extra; ++k) members.push_back(Scalar::float64(100.0 + static_cast<double>(k)));
    EXPECT_EQ(flags_of(column_isin(x, needle_set_from_scalars(members), nullptr)), (Flags{1, 0, 0, 0, 1}));
    members.push_back(Scalar::float64(kNaN));
    const Flags with_nan = flags_of(column_isin(x, needle_set_from_scalars(members), nullptr));
    EXPECT_EQ(with_nan[2], 1);
    EXPECT_EQ(with_nan[0], 1);
    members.push_back(Scalar::utf8("q"));
    EXPECT_EQ(flags_of(column_isin(x, needle_set_from_scalars(members), nullptr)), with_nan);
  }
}

TEST(ColumnMembership, AllText) {
  EXPECT_TRUE(column_is_all_text(columnar::column_from_scalars({Scalar::utf8("a"), Scalar::utf8("b")})));
  EXPECT_FALSE(column_is_all_text(columnar::column_from_scalars({Scalar::utf8("a"), Scalar::null()})));
  EXPECT_FALSE(column_is_all_text(ints({1})));
  EXPECT_FALSE(column_is_all_text(testing::objects({Scalar::utf8("a"), Scalar::int64(1)})));
}

TEST(ColumnMembership, FloatDuplicateMarks) {
  struct Case {
    std::vector<double> values;
    std::vector<bool> valid;
    DuplicateKeep keep;
    Flags marks;
  };
  const double other_nan = std::bit_cast<double>(0x7ff800000000beefULL);
  const std::vector<Case> cases = {
      {{1.0, kNaN, 1.0, kNaN}, {1, 1, 1, 1}, DuplicateKeep::First, {0, 0, 1, 1}},
      {{1.0, kNaN, 1.0, kNaN}, {1, 1, 1, 1}, DuplicateKeep::Last, {1, 1, 0, 0}},
      {{1.0, kNaN, 1.0, kNaN}, {1, 1, 1, 1}, DuplicateKeep::Neither, {1, 1, 1, 1}},
      {{0.0, -0.0, kNaN, 5.0, other_nan}, {1, 1, 1, 0, 1}, DuplicateKeep::First, {0, 1, 0, 1, 1}},
      {{1.0, 1.0 + 0x1p-52}, {1, 1}, DuplicateKeep::Neither, {0, 0}},
      {{}, {}, DuplicateKeep::Neither, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f64_duplicated_marks(c.values, c.values.size(), mask_of(c.valid), c.keep), c.marks);
  }
}

TEST(ColumnMembership, BetweenCompare) {
  using O = BetweenOrder;
  struct Case {
    Scalar value, bound;
    O order;
  };
  const std::vector<Case> cases = {
      {Scalar::int64(2), Scalar::float64(2.5), O::Less},
      // Two Int64 compare exactly, also where floats cannot tell them apart.
      {Scalar::int64((1LL << 53) + 1), Scalar::int64(1LL << 53), O::Greater},
      {Scalar::int64(INT64_MAX - 1), Scalar::int64(INT64_MAX), O::Less},
      {Scalar::int64(INT64_MIN), Scalar::int64(INT64_MIN), O::Equal},
      {Scalar::boolean(true), Scalar::int64(1), O::Equal},
      {Scalar::float64(3.0), Scalar::int64(2), O::Greater},
      {Scalar::float64(kNaN), Scalar::int64(2), O::Less},
      {Scalar::int64(2), Scalar::float64(kNaN), O::Less},
      {Scalar::utf8("ab"), Scalar::utf8("abc"), O::Less},
      {Scalar::utf8("b"), Scalar::utf8("abc"), O::Greater},
      {Scalar::datetime64(5), Scalar::datetime64(5), O::Equal},
      {Scalar::timedelta64(-1), Scalar::timedelta64(0), O::Less},
      {Scalar::object(types::ObjectValue::bytes("b")), Scalar::object(types::ObjectValue::bytes("a")), O::Greater},
  };
  for (const Case& c : cases) EXPECT_EQ(between_compare(c.value, c.bound), c.order);
  EXPECT_EQ(error_of([] { between_compare(Scalar::utf8("a"), Scalar::int64(1)); }),
            "compatibility gate rejected operation: between: cannot compare Utf8 value with Int64 bound");
  EXPECT_EQ(error_of([] { between_compare(Scalar::datetime64(1), Scalar::timedelta64(1)); }),
            "compatibility gate rejected operation: between: cannot compare Datetime64 { tz: None } value with Timedelta64 bound");
  // Objects that cannot be ordered raise, naming the value.
  const Scalar listed = Scalar::object(types::ObjectValue::list({Scalar::int64(1)}));
  EXPECT_EQ(error_of([&] { between_compare(listed, Scalar::object(types::ObjectValue::bytes("a"))); }), "[1]");
}

}  // namespace column_membership_test_local
}  // namespace
}  // namespace qv::frame
