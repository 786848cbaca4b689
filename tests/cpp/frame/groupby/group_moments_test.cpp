#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "types/scalar_reductions.h"

namespace qv::frame {
namespace {
namespace group_moments_test_local {

using testing::bools;
using testing::column_doubles;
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
    expect_doubles(column_doubles(r, 0), c.expected, label + " x");
    expect_doubles(column_doubles(r, 1), c.expected, label + " i");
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

TEST(GroupSpreadDdofTest, DurationsSpreadInTheirOwnKind) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 2})},
                                 {"td", columnar::column_from_timedelta_vec_with_validity(
                                            {1000, 3000, 5000}, columnar::validity_new_all_valid(3))}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  struct Case {
    std::uint64_t ddof;
    std::vector<std::int64_t> nanos;  // kNaT where n <= ddof
  };
  const std::vector<Case> cases = {{0, {1000, 0}}, {1, {1414, types::kNaT}}, {2, {types::kNaT, types::kNaT}}};
  for (const Case& c : cases) {
    const DataFrame r = groupby_std(gb, c.ddof);
    ASSERT_EQ(testing::kind_at(r, 0), DTypeKind::Timedelta64) << c.ddof;
    std::vector<std::int64_t> got;
    for (const Scalar& v : columnar::column_values(*frame_column_at(r, 0))) {
      got.push_back(v.is(types::ScalarTag::Timedelta64) ? v.as_timedelta_ns() : -1);
    }
    EXPECT_EQ(got, c.nanos) << c.ddof;
  }
  // the moment body keeps durations for sem only
  EXPECT_EQ(names_of(groupby_moment_sem(gb)), std::vector<std::string>{"td"});
  EXPECT_TRUE(names_of(groupby_moment_skew(gb)).empty());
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
  expect_doubles(column_doubles(groupby_skew(gb, true), 0), {skew1, 0.0, kNaN, kNaN}, "skew");
  expect_doubles(column_doubles(groupby_moment_skew(gb), 0), {skew1, 0.0, kNaN, kNaN}, "moment skew");
  expect_doubles(column_doubles(groupby_kurt(gb), 0), {kurt1, 0.0, kNaN, kNaN}, "kurt");
  expect_doubles(column_doubles(groupby_moment_sem(gb), 0), {std::sqrt(var1 / n), 0.0, 1.0, kNaN}, "sem");
  expect_doubles(column_doubles(groupby_sem(gb, 1), 0), {std::sqrt(var1 / n), 0.0, 1.0, kNaN}, "sem ddof 1");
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

// A Timedelta64 column turns the dense moment path down; skew and kurt leave it out.
TEST(GroupMomentTest, DensePathEqualsThePerGroupLoopOnRandomFrames) {
  std::mt19937_64 rng(132);
  const std::vector<std::string> words = {"pear", "fig", "apple"};
  const std::vector<std::vector<std::string>> key_sets = {{"k"}, {"s"}, {"k", "s"}};
  for (int round = 0; round < 10; ++round) {
    const std::size_t rows = 4 + rng() % 30;
    std::vector<std::int64_t> k;
    std::vector<std::string> s;
    std::vector<double> x;
    std::vector<std::int64_t> i;
    std::vector<std::int64_t> td;
    for (std::size_t r = 0; r < rows; ++r) {
      k.push_back(static_cast<std::int64_t>(rng() % 4));
      s.push_back(words[rng() % words.size()]);
      x.push_back(static_cast<double>(rng() % 1000) / 8.0 - 50.0);
      i.push_back(static_cast<std::int64_t>(rng() % 50) - 10);
      td.push_back(static_cast<std::int64_t>(rng() % 7));
    }
    const DataFrame plain = frame_of({{"k", ints(k)}, {"s", testing::text_buffer(s)}, {"x", floats(x)}, {"i", ints(i)}});
    const DataFrame slowed = frame_of({{"k", ints(k)},
                                       {"s", testing::text_buffer(s)},
                                       {"x", floats(x)},
                                       {"i", ints(i)},
                                       {"td", columnar::column_from_timedelta_vec_with_validity(
                                                  td, columnar::validity_new_all_valid(rows))}});
    for (const auto& keys : key_sets) {
      for (const bool sort : {true, false}) {
        const std::vector<std::string> xi = {"x", "i"};
        std::vector<std::string> keep = keys;
        keep.insert(keep.end(), xi.begin(), xi.end());
        const DataFrame plain_part = select_columns(plain, keep);
        keep.push_back("td");
        const DataFrame slowed_part = select_columns(slowed, keep);
        const FrameGrouping fast = frame_groupby(plain_part, keys, true, sort, true);
        const FrameGrouping slow = frame_groupby(slowed_part, keys, true, sort, true);
        EXPECT_TRUE(groupby_dense_moment(fast, "skew").has_value()) << keys.front();
        EXPECT_FALSE(groupby_dense_moment(slow, "skew").has_value()) << keys.front();
        const std::vector<std::pair<std::string, std::pair<DataFrame, DataFrame>>> results = {
            {"skew", {groupby_moment_skew(fast), groupby_moment_skew(slow)}},
            {"kurt", {groupby_moment_kurt(fast), groupby_moment_kurt(slow)}},
            {"sem", {groupby_moment_sem(fast), select_columns(groupby_moment_sem(slow), xi)}},
        };
        for (const auto& [what, pair] : results) {
          const std::string label = what + " round " + std::to_string(round) + " keys " + keys.front();
          ASSERT_EQ(names_of(pair.first), xi) << label;
          ASSERT_EQ(names_of(pair.second), xi) << label;
          EXPECT_EQ(testing::index_texts(pair.first.index), testing::index_texts(pair.second.index)) << label;
          for (std::uint64_t j = 0; j < 2; ++j) expect_doubles(column_doubles(pair.first, j), column_doubles(pair.second, j), label);
        }
      }
    }
  }
}

// Each group's cells through the Scalar reducers, in ascending key order.
template <class Reduce>
std::string reference_cells(const std::vector<std::int64_t>& keys, const Column& column, Reduce reduce) {
  const std::span<const Scalar> values = columnar::column_values(column);
  std::vector<std::string> out;
  for (std::int64_t k = 0; k < 4; ++k) {
    std::vector<Scalar> group;
    for (std::size_t r = 0; r < keys.size(); ++r) {
      if (keys[r] == k) group.push_back(values[r]);
    }
    if (!group.empty()) out.push_back(testing::cell_text(reduce(std::span<const Scalar>(group))));
  }
  return testing::joined(out);
}

TEST(GroupMomentTest, TypedGroupLoopsGiveTheBitsOfTheScalarReducers) {
  std::mt19937_64 rng(131);
  for (int round = 0; round < 10; ++round) {
    const std::size_t rows = 1 + rng() % 30;
    std::vector<std::int64_t> k;
    std::vector<double> x;
    std::vector<Scalar> i;
    std::vector<std::int64_t> td;
    for (std::size_t r = 0; r < rows; ++r) {
      k.push_back(static_cast<std::int64_t>(rng() % 4));
      const std::uint64_t pick = rng() % 10;
      x.push_back(pick == 0 ? kNaN : static_cast<double>(rng() % 1000) / 7.0 - 60.0);
      i.push_back(pick == 1 ? Scalar::null() : Scalar::int64(static_cast<std::int64_t>(rng() % 90) - 30));
      td.push_back(0);
    }
    const Column xc = floats(x);
    const Column ic = columnar::column_new(types::DType(DTypeKind::Int64), i);
    // the Timedelta64 column turns the dense moment path down
    const DataFrame df = frame_of({{"k", ints(k)},
                                   {"x", xc},
                                   {"i", ic},
                                   {"td", columnar::column_from_timedelta_vec_with_validity(
                                              td, columnar::validity_new_all_valid(rows))}});
    const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
    for (const std::uint64_t ddof : {0u, 2u, 3u}) {
      const std::string label = "round " + std::to_string(round) + " ddof " + std::to_string(ddof);
      const DataFrame var = groupby_var(gb, ddof);
      const DataFrame std_ = groupby_std(gb, ddof);
      const DataFrame sem = groupby_sem(gb, ddof);
      for (std::uint64_t j = 0; j < 2; ++j) {
        const Column& source = j == 0 ? xc : ic;
        EXPECT_EQ(testing::cells_text(*frame_column_at(var, j)),
                  reference_cells(k, source, [&](auto v) { return types::scalar_values_var(v, ddof); }))
            << label;
        EXPECT_EQ(testing::cells_text(*frame_column_at(std_, j)),
                  reference_cells(k, source, [&](auto v) { return types::scalar_values_std(v, ddof); }))
            << label;
        EXPECT_EQ(testing::cells_text(*frame_column_at(sem, j)),
                  reference_cells(k, source, [&](auto v) { return types::scalar_values_sem(v, ddof); }))
            << label;
      }
    }
    const DataFrame skew = groupby_moment_skew(gb);
    const DataFrame kurt = groupby_moment_kurt(gb);
    const DataFrame sem = groupby_moment_sem(gb);
    ASSERT_EQ(names_of(skew), (std::vector<std::string>{"x", "i"}));
    for (std::uint64_t j = 0; j < 2; ++j) {
      const Column& source = j == 0 ? xc : ic;
      EXPECT_EQ(testing::cells_text(*frame_column_at(skew, j)),
                reference_cells(k, source, [](auto v) { return types::scalar_values_skew(v); }));
      EXPECT_EQ(testing::cells_text(*frame_column_at(kurt, j)),
                reference_cells(k, source, [](auto v) { return types::scalar_values_kurt(v); }));
      EXPECT_EQ(testing::cells_text(*frame_column_at(sem, j)),
                reference_cells(k, source, [](auto v) { return types::scalar_values_sem(v, 1); }));
    }
  }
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
    const std::vector<double> first_kept = column_doubles(kept, 0);
    const std::vector<double> second_kept = column_doubles(kept, 1);
    ASSERT_FALSE(std::isnan(first_kept[0]) || std::isnan(first_kept[1]));
    // the first x loses the group holding its NaN; its namesake, complete, keeps both
    expect_doubles(column_doubles(strict, 0), {kNaN, first_kept[1]}, "first x");
    expect_doubles(column_doubles(strict, 1), second_kept, "second x");
    ASSERT_FALSE(std::isnan(second_kept[0]));
  }
}

TEST(GroupSkewTest, SkipnaOffKeepsSkewnessWhereTheGroupIsComplete) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 1, 2, 2, 2, 2})},
                                 {"x", floats({1, 2, 3, 10, 1, 2, 3, kNaN})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const std::vector<double> kept = column_doubles(groupby_skew(gb, true), 0);
  ASSERT_FALSE(std::isnan(kept[1]));
  expect_doubles(column_doubles(groupby_skew(gb, false), 0), {kept[0], kNaN}, "skipna off");
}

}  // namespace group_moments_test_local
}  // namespace
}  // namespace qv::frame
