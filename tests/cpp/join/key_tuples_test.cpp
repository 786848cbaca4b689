#include "join/key_tuples.h"

#include <cmath>
#include <limits>

#include "columnar/storage/categorical_codes.h"
#include "join_test_support.h"

namespace qv::join {
namespace {

using namespace testing;
using types::DTypeKind;
using types::IntervalClosed;
using types::ObjectValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_key(const KeyTuples& a, std::uint64_t i, const KeyTuples& b, std::uint64_t j) {
  const bool eq = key_tuple_eq(a.row(i), b.row(j));
  // Equal tuples must hash equal and sort level.
  if (eq) {
    EXPECT_EQ(key_tuple_hash(a.row(i)), key_tuple_hash(b.row(j)));
    EXPECT_EQ(key_tuple_cmp(a.row(i), b.row(j)), 0);
  }
  return eq;
}

TEST(KeyTuples, NumbersCompareByValueAcrossKinds) {
  const Column i = ints({1, 0, 2});
  const Column f = floats({1.0, -0.0, 2.5});
  const Column b = of(DTypeKind::Bool, {Scalar::boolean(true), Scalar::boolean(false), Scalar::boolean(true)});
  const KeyTuples ti = build_key_tuples(std::span(&i, 1));
  const KeyTuples tf = build_key_tuples(std::span(&f, 1));
  const KeyTuples tb = build_key_tuples(std::span(&b, 1));
  EXPECT_TRUE(same_key(ti, 0, tf, 0));  // 1 and 1.0
  EXPECT_TRUE(same_key(ti, 0, tb, 0));  // 1 and true
  EXPECT_TRUE(same_key(ti, 1, tf, 1));  // 0 and -0.0
  EXPECT_FALSE(same_key(ti, 2, tf, 2));
  EXPECT_LT(key_tuple_cmp(ti.row(2), tf.row(2)), 0);  // 2 < 2.5
  EXPECT_GT(key_tuple_cmp(tf.row(2), ti.row(0)), 0);
}

TEST(KeyTuples, FloatsOutsideTheIntegerRangeKeepTheirBits) {
  // 2^63 must not be cast to an integer; it sorts above every Int64.
  const Column f = floats({9223372036854775808.0, -9223372036854775808.0, kNaN, 1e300});
  const Column i = ints({std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()});
  const KeyTuples tf = build_key_tuples(std::span(&f, 1));
  const KeyTuples ti = build_key_tuples(std::span(&i, 1));
  EXPECT_GT(key_tuple_cmp(tf.row(0), ti.row(0)), 0);
  EXPECT_TRUE(same_key(tf, 1, ti, 1));  // -2^63 is exactly INT64_MIN
  EXPECT_EQ(tf.row(2)[0].kind, KeyPartKind::Missing);
  EXPECT_LT(key_tuple_cmp(tf.row(0), tf.row(3)), 0);
}

TEST(KeyTuples, MissingKeysAreOneKeyOfAnyKind) {
  const Column f = floats({kNaN});
  const Column o = columnar::column_object_from_scalars({Scalar::null()});
  const Column d = of(DTypeKind::Datetime64, {Scalar::datetime64(types::kNaT)});
  const KeyTuples a = build_key_tuples(std::span(&f, 1));
  const KeyTuples b = build_key_tuples(std::span(&o, 1));
  const KeyTuples c = build_key_tuples(std::span(&d, 1));
  EXPECT_TRUE(same_key(a, 0, b, 0));
  EXPECT_TRUE(same_key(a, 0, c, 0));
}

TEST(KeyTuples, PeriodsAndIntervalsKeepTheirWholeValue) {
  using types::PeriodFreqKind;
  const types::PeriodFreq daily{PeriodFreqKind::Daily, 0};
  const types::PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const Column p = columnar::column_object_from_scalars(
      {Scalar::period(5, daily), Scalar::period(5, monthly), Scalar::period(5, daily)});
  const KeyTuples tp = build_key_tuples(std::span(&p, 1));
  EXPECT_FALSE(same_key(tp, 0, tp, 1));  // same ordinal, other frequency
  EXPECT_TRUE(same_key(tp, 0, tp, 2));

  const Column iv = columnar::column_object_from_scalars(
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Left),
       Scalar::interval(0, 2, IntervalClosed::Right), Scalar::interval(-0.0, 1, IntervalClosed::Right)});
  const KeyTuples ti = build_key_tuples(std::span(&iv, 1));
  EXPECT_FALSE(same_key(ti, 0, ti, 1));  // closed side differs
  EXPECT_FALSE(same_key(ti, 0, ti, 2));  // right bound differs
  EXPECT_TRUE(same_key(ti, 0, ti, 3));
}

TEST(KeyTuples, TextsBytesAndObjects) {
  const Column t = texts({"a", "b"});
  const Column o = columnar::column_object_from_scalars(
      {Scalar::object(ObjectValue::bytes("a")), Scalar::object(ObjectValue::bytes("a"))});
  const KeyTuples tt = build_key_tuples(std::span(&t, 1));
  const KeyTuples to = build_key_tuples(std::span(&o, 1));
  EXPECT_FALSE(same_key(tt, 0, to, 0));  // text "a" is not bytes b"a"
  EXPECT_TRUE(same_key(to, 0, to, 1));
  const Column l = columnar::column_object_from_scalars({Scalar::object(ObjectValue::list({}))});
  EXPECT_EQ(rejection_of([&] { build_key_tuples(std::span(&l, 1)); }),
            "list and host object join keys are unsupported; bytes keys are supported");
}

TEST(KeyTuples, StoragesOfOneKindGiveEqualKeys) {
  // A text buffer, materialised texts and categories holding the same texts.
  std::vector<char> bytes{'a', 'b'};
  const Column buffer = columnar::column_from_utf8_buffer(bytes, {0, 1, 2});
  const Column loose = texts({"a", "b"});
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("b"), Scalar::utf8("a")};
  const Column cat = columnar::column_from_codes_and_categories({1, 0}, meta);
  const Column stamped = stamps({5, types::kNaT});
  const Column stamped_loose = of(DTypeKind::Datetime64, {Scalar::datetime64(5), Scalar::null(types::NullKind::NaT)});
  const KeyTuples a = build_key_tuples(std::span(&buffer, 1));
  const KeyTuples b = build_key_tuples(std::span(&loose, 1));
  const KeyTuples c = build_key_tuples(std::span(&cat, 1));
  const KeyTuples d = build_key_tuples(std::span(&stamped, 1));
  const KeyTuples e = build_key_tuples(std::span(&stamped_loose, 1));
  for (std::uint64_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(same_key(a, i, b, i));
    EXPECT_TRUE(same_key(a, i, c, i));
    EXPECT_TRUE(same_key(d, i, e, i));
  }
  EXPECT_FALSE(same_key(a, 0, a, 1));
  EXPECT_EQ(d.row(1)[0].kind, KeyPartKind::Missing);
  // An instant and a duration of the same count are different keys.
  const Column dur = durations({5});
  EXPECT_FALSE(same_key(d, 0, build_key_tuples(std::span(&dur, 1)), 0));
}

TEST(KeyTuples, SeveralKeyColumns) {
  const std::vector<Column> left{ints({1, 1}), texts({"a", "b"})};
  const std::vector<Column> right{floats({1.0, 1.0}), texts({"b", "a"})};
  const KeyTuples l = build_key_tuples(left);
  const KeyTuples r = build_key_tuples(right);
  EXPECT_EQ(l.width(), 2u);
  EXPECT_FALSE(same_key(l, 0, l, 1));
  EXPECT_TRUE(same_key(l, 0, r, 1));
  EXPECT_TRUE(same_key(l, 1, r, 0));
}

TEST(SortPairsByKey, OrdersByKeyStablyWithMissingLast) {
  const Column lk = floats({3, kNaN, 1, 3});
  const Column rk = floats({2, 1});
  const KeyTuples l = build_key_tuples(std::span(&lk, 1));
  const KeyTuples r = build_key_tuples(std::span(&rk, 1));
  JoinPairs pairs;
  pairs.push(0, std::nullopt);
  pairs.push(1, std::nullopt);
  pairs.push(2, 1);
  pairs.push(3, std::nullopt);
  pairs.push(std::nullopt, 0);
  sort_pairs_by_key(l, r, pairs);
  EXPECT_EQ(pairs_text(pairs), "(2,1) (-,0) (0,-) (3,-) (1,-)");

  JoinPairs one;
  one.push(1, std::nullopt);
  sort_pairs_by_key(l, r, one);
  EXPECT_EQ(pairs_text(one), "(1,-)");
}

TEST(SortPairsByKey, TextsByUnsignedBytes) {
  const Column lk = texts({"b", "\xC3\xA9", "ab", "a"});
  const Column rk = texts({});
  const KeyTuples l = build_key_tuples(std::span(&lk, 1));
  const KeyTuples r = build_key_tuples(std::span(&rk, 1));
  JoinPairs pairs;
  for (std::uint64_t i = 0; i < 4; ++i) pairs.push(i, std::nullopt);
  sort_pairs_by_key(l, r, pairs);
  EXPECT_EQ(pairs_text(pairs), "(3,-) (2,-) (0,-) (1,-)");
}

}  // namespace
}  // namespace qv::join
