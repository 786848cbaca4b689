#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_labels.h"

namespace qv::frame {
namespace {
namespace group_moments_test_local {

using testing::bools;
using testing::floats;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::names_of;
using testing::nullable_ints;
using testing::rejection_of;
using testing::render;
using testing::texts;
using types::DTypeKind;
using types::Scalar;

// The cells of column j as doubles, missing as NaN.
std::vector<double> doubles_at(const DataFrame& f, std::uint64_t j) {
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) {
    if (v.is_missing()) {
      out.push_back(kNaN);
    } else if (v.is(types::ScalarTag::Int64)) {
      out.push_back(static_cast<double>(v.as_int64()));
    } else {
      out.push_back(v.as_f64());
    }
  }
  return out;
}

void expect_doubles(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " row " << i << " got " << got[i];
    } else {
      EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::abs(want[i]))) << what << " row " << i;
    }
  }
}

// Groups 1: {1, 3}, 2: {2, 4, 9}, 3: {5}; x as Float64 and as Int64.
DataFrame spread_frame() {
  return frame_of({{"k", ints({1, 1, 2, 2, 2, 3})},
                   {"x", floats({1, 3, 2, 4, 9, 5})},
                   {"i", ints({1, 3, 2, 4, 9, 5})}});
}

TEST(GroupSpreadDdofTest, VarStdSemFollowDdofAndGoMissingOnceNReachesIt) {
  const DataFrame df = spread_frame();
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const double third = 26.0 / 3.0;
  struct Case {
    std::string what;
    std::uint64_t ddof;
    std::vector<double> expected;
  };
  // group sums of squared deviations: 2, 26, 0 over 2, 3, 1 values
  const std::vector<Case> cases = {
      {"var", 0, {1.0, third, 0.0}},
      {"var", 1, {2.0, 13.0, kNaN}},
      {"var", 2, {kNaN, 26.0, kNaN}},
      {"var", 3, {kNaN, kNaN, kNaN}},
      {"std", 0, {1.0, std::sqrt(third), 0.0}},
      {"std", 1, {std::sqrt(2.0), std::sqrt(13.0), kNaN}},
      {"std", 2, {kNaN, std::sqrt(26.0), kNaN}},
      {"sem", 0, {std::sqrt(0.5), std::sqrt(third / 3.0), 0.0}},
      {"sem", 1, {1.0, std::sqrt(13.0 / 3.0), kNaN}},
      {"sem", 2, {kNaN, std::sqrt(26.0 / 3.0), kNaN}},
  };
  for (const Case& c : cases) {
    const DataFrame r = c.what == "var"   ? groupby_var(gb, c.ddof)
                        : c.what == "std" ? groupby_std(gb, c.ddof)
                                          : groupby_sem(gb, c.ddof);
    const std::string label = c.what + " ddof " + std::to_string(c.ddof);
    ASSERT_EQ(names_of(r), (std::vector<std::string>{"x", "i"})) << label;
    EXPECT_EQ(testing::joined(testing::index_texts(r.index)), "1,2,3") << label;
    expect_doubles(doubles_at(r, 0), c.expected, label + " x");
    expect_doubles(doubles_at(r, 1), c.expected, label + " i");
  }
}

TEST(GroupSpreadDdofTest, DdofBeyondEveryGroupGivesFloatNaNColumns) {
  const DataFrame df = frame_of({{"k", ints({1, 2, 2})}, {"x", floats({1, 2, 3})}, {"b", bools({1, 0, 1})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  for (const std::uint64_t ddof : {2u, 7u}) {
    const DataFrame r = groupby_std(gb, ddof);
    EXPECT_EQ(render(r), "[1,2] x<5>=NaN,NaN b<5>=NaN,NaN") << ddof;
  }
  // Bool counts as 0/1 below the limit
  EXPECT_EQ(render(groupby_var(gb, 0)), "[1,2] x<5>=0,0.25 b<5>=0,0.25");
}

TEST(GroupSpreadDdofTest, AsIndexOffPutsTheKeysFirst) {
  const DataFrame df = spread_frame();
  const FrameGrouping gb = frame_groupby(df, {"k"}, false, true, true);
  EXPECT_EQ(render(groupby_var(gb, 0)), "[0,1,2] k<3>=1,2,3 x<5>=1,8.666666666666666,0 i<5>=1,8.666666666666666,0");
}

TEST(GroupSpreadDdofTest, TextColumnsAreRefusedBeforeAnyGrouping) {
  const DataFrame df = frame_of({{"k", ints({1, 1})}, {"x", floats({1, 2})}, {"t", texts({std::nullopt, "a"})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  struct Case {
    std::string what;
    std::uint64_t ddof;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"var", 0, "agg function failed [how->var,dtype->object]"},
      {"std", 0, "could not convert string to float: 'a'"},
      {"sem", 2, "could not convert string to float: 'a'"},
      {"sem", 1, "could not convert string to float: 'a'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of([&] {
                if (c.what == "var") return groupby_var(gb, c.ddof);
                if (c.what == "std") return groupby_std(gb, c.ddof);
                return groupby_sem(gb, c.ddof);
              }),
              c.expected)
        << c.what << " " << c.ddof;
  }
}

TEST(GroupMomentTest, SkewKurtSemPerGroupWithTheirSmallGroupRules) {
  // groups: 1 = {1, 2, 3, 10}, 2 = {2, 2, 2, 2}, 3 = {4, 6}, 4 = {7}
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4})},
                                 {"x", floats({1, 2, 3, 10, 2, 2, 2, 2, 4, 6, 7})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  // group 1: mean 4, deviations -3, -2, -1, 6
  const double n = 4.0;
  const double m2 = 50.0;
  const double m3 = 180.0;
  const double m4 = 1394.0;
  const double skew1 = n * std::sqrt(n - 1) / (n - 2) * m3 / std::pow(m2, 1.5);
  const double var1 = m2 / (n - 1);
  const double kurt1 = m4 / (var1 * var1) * n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) -
                       3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
  expect_doubles(doubles_at(groupby_skew(gb, true), 0), {skew1, 0.0, kNaN, kNaN}, "skew");
  expect_doubles(doubles_at(groupby_moment_skew(gb), 0), {skew1, 0.0, kNaN, kNaN}, "moment skew");
  expect_doubles(doubles_at(groupby_kurt(gb), 0), {kurt1, 0.0, kNaN, kNaN}, "kurt");
  expect_doubles(doubles_at(groupby_moment_sem(gb), 0), {std::sqrt(var1 / n), 0.0, 1.0, kNaN}, "sem");
  expect_doubles(doubles_at(groupby_sem(gb, 1), 0), {std::sqrt(var1 / n), 0.0, 1.0, kNaN}, "sem ddof 1");
}

TEST(GroupMomentTest, KeepsOnlyNumericColumnsAndLabelsRowsByTheGroups) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 2})},
                                 {"s", texts({"a", "b", "c"})},
                                 {"k2", texts({"a", "a", "b"})},
                                 {"b", bools({1, 0, 1})},
                                 {"x", floats({1, 2, 3})},
                                 {"i", nullable_ints({1, 2, 3}, {0, 0, 0})}});
  // kurt runs no text gate: the text column is simply left out
  const FrameGrouping one = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame kurt = groupby_kurt(one);
  EXPECT_EQ(render(kurt), "[1,2] x<5>=NaN,NaN i<5>=NaN,NaN");
  ASSERT_TRUE(kurt.index.name().has_value());
  EXPECT_EQ(kurt.index.name()->text, "k");
  // two keys: unnamed joined labels, and as_index off changes nothing
  const FrameGrouping two = frame_groupby(df, {"k", "k2"}, false, true, true);
  const DataFrame two_kurt = groupby_kurt(two);
  EXPECT_EQ(render(two_kurt), "[1|a,2|b] x<5>=NaN,NaN i<5>=NaN,NaN");
  EXPECT_FALSE(two_kurt.index.name().has_value());
  // skew gates text holding text
  EXPECT_EQ(rejection_of([&] { return groupby_skew(one, true); }), "could not convert string to float: 'a'");
}

// k groups rows 0-3 and 4-7; x has a NaN in the first group only, its namesake x none;
// Bool and datetime columns sit between them.
DataFrame skipna_frame() {
  return frame_of({{"k", ints({1, 1, 1, 1, 2, 2, 2, 2})},
                   {"b", bools({1, 0, 1, 0, 0, 1, 1, 0})},
                   {"x", floats({1, kNaN, 3, 10, 1, 2, 7, 8})},
                   {"d", columnar::column_from_datetime_vec({1, 2, 3, 4, 5, 6, 7, 8})},
                   {"x", floats({1, 2, 4, 10, 1, 2, 9, 3})}});
}

TEST(GroupSkewTest, SkipnaOffTurnsGroupsWithMissingValuesToNaNColumnByColumn) {
  const DataFrame df = skipna_frame();
  for (const bool as_index : {true, false}) {
    const FrameGrouping gb = frame_groupby(df, {"k"}, as_index, true, true);
    const DataFrame kept = groupby_skew(gb, true);
    const DataFrame strict = groupby_skew(gb, false);
    ASSERT_EQ(names_of(strict), (std::vector<std::string>{"x", "x"}));
    const std::vector<double> first_kept = doubles_at(kept, 0);
    const std::vector<double> second_kept = doubles_at(kept, 1);
    ASSERT_FALSE(std::isnan(first_kept[0]) || std::isnan(first_kept[1]));
    // the first x loses the group holding its NaN; its namesake, complete, keeps both
    expect_doubles(doubles_at(strict, 0), {kNaN, first_kept[1]}, "first x");
    expect_doubles(doubles_at(strict, 1), second_kept, "second x");
    ASSERT_FALSE(std::isnan(second_kept[0]));
  }
}

TEST(GroupSkewTest, SkipnaOffKeepsSkewnessWhereTheGroupIsComplete) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 1, 2, 2, 2, 2})},
                                 {"x", floats({1, 2, 3, 10, 1, 2, 3, kNaN})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const std::vector<double> kept = doubles_at(groupby_skew(gb, true), 0);
  ASSERT_FALSE(std::isnan(kept[1]));
  expect_doubles(doubles_at(groupby_skew(gb, false), 0), {kept[0], kNaN}, "skipna off");
}

}  // namespace group_moments_test_local
}  // namespace
}  // namespace qv::frame
