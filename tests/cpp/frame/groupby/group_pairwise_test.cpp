#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_pairwise.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/corr_rank.h"
#include "frame/reductions/series_corr.h"

namespace qv::frame {
namespace {
namespace group_pairwise_test_local {

using testing::column_doubles;
using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::level_texts;
using testing::names_of;
using testing::rejection_of;
using testing::texts;
using types::Scalar;
using Strings = std::vector<std::string>;
using Doubles = std::vector<double>;

void expect_near_all(const Doubles& got, const Doubles& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    }
  }
}

// Key k first, then a and b: group x is rows 0-2, group y rows 3-5.
DataFrame keyed_frame() {
  return frame_of({{"k", texts({"x", "x", "x", "y", "y", "y"})},
                   {"a", floats({1, 2, 3, 4, 6, 8})},
                   {"b", ints({2, 4, 7, 1, 1, 2})}});
}

TEST(GroupPairwise, CovStacksEachGroupMatrixUnderItsKey) {
  const DataFrame df = keyed_frame();
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame r = groupby_cov(g);
  EXPECT_EQ(names_of(r), (Strings{"a", "b"}));
  EXPECT_EQ(index_texts(r.index), (Strings{"x, a", "x, b", "y, a", "y, b"}));
  EXPECT_FALSE(r.index.name().has_value());
  ASSERT_TRUE(r.row_multiindex.has_value());
  const MultiIndex& mi = *r.row_multiindex;
  ASSERT_EQ(mi.levels.size(), 2u);
  EXPECT_EQ(level_texts(mi, 0), (Strings{"x", "x", "y", "y"}));
  EXPECT_EQ(level_texts(mi, 1), (Strings{"a", "b", "a", "b"}));
  ASSERT_EQ(mi.names.size(), 2u);
  EXPECT_EQ(mi.names[0]->text, "k");
  EXPECT_FALSE(mi.names[1].has_value());
  EXPECT_FALSE(r.column_multiindex.has_value());
  expect_near_all(column_doubles(r, 0), {1.0, 2.5, 4.0, 1.0});
  expect_near_all(column_doubles(r, 1), {2.5, 57.0 / 9.0, 1.0, 1.0 / 3.0});
  // The aggregation by name reaches the same matrices.
  expect_near_all(column_doubles(groupby_aggregate_by_name(g, "cov"), 1), {2.5, 57.0 / 9.0, 1.0, 1.0 / 3.0});
  EXPECT_EQ(index_texts(groupby_aggregate_by_name(g, "corr").index), (Strings{"x, a", "x, b", "y, a", "y, b"}));
  // The options entry with its defaults is the same matrix; ddof 0 divides by n.
  expect_near_all(column_doubles(groupby_cov_options(g, std::nullopt, std::nullopt, false), 0), {1.0, 2.5, 4.0, 1.0});
  expect_near_all(column_doubles(groupby_cov_options(g, std::nullopt, 0, false), 0),
                  {2.0 / 3.0, 5.0 / 3.0, 8.0 / 3.0, 2.0 / 3.0});
  // As in DataFrame.cov, a missing value anywhere leaves every pair at ddof 1.
  const DataFrame gaps =
      frame_of({{"k", ints({1, 1, 1, 1})}, {"a", floats({1, 2, 3, 4})}, {"b", floats({1, 2, 3, testing::kNaN})}});
  const FrameGrouping gg = frame_groupby(gaps, {"k"}, true, true, true);
  expect_near_all(column_doubles(groupby_cov_options(gg, std::nullopt, 0, false), 0), {5.0 / 3.0, 1.0});
  // Three complete rows fall short of min_periods 4.
  expect_near_all(column_doubles(groupby_cov_options(g, 4, 1, false), 0), {testing::kNaN, testing::kNaN,
                                                                            testing::kNaN, testing::kNaN});
}

TEST(GroupPairwise, CorrMethodsAndTheirRefusal) {
  const DataFrame df = keyed_frame();
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const double pearson_x = 2.5 / std::sqrt(57.0 / 9.0);
  const double pearson_y = 1.0 / std::sqrt(4.0 / 3.0);
  const double kendall_y = 2.0 / std::sqrt(6.0);
  struct Case {
    std::string method;
    std::optional<std::uint64_t> min_periods;
    Doubles b_column;
  };
  const std::vector<Case> cases = {
      {"pearson", std::nullopt, {pearson_x, 1.0, pearson_y, 1.0}},
      {"kendall", std::nullopt, {1.0, 1.0, kendall_y, 1.0}},
      // A min_periods means Pearson whatever the method.
      {"kendall", 3, {pearson_x, 1.0, pearson_y, 1.0}},
      {"pearson", 4, {testing::kNaN, testing::kNaN, testing::kNaN, testing::kNaN}},
  };
  for (const Case& c : cases) {
    const DataFrame r = groupby_corr_options(g, c.method, c.min_periods, false);
    EXPECT_EQ(index_texts(r.index), (Strings{"x, a", "x, b", "y, a", "y, b"})) << c.method;
    expect_near_all(column_doubles(r, 1), c.b_column);
  }
  expect_near_all(column_doubles(groupby_corr(g), 1), {pearson_x, 1.0, pearson_y, 1.0});
  EXPECT_EQ(rejection_of([&] { groupby_corr_options(g, "foo", std::nullopt, false); }),
            "unsupported correlation method: 'foo'");
}

TEST(GroupPairwise, TextColumnsAreRefusedOrLeftOut) {
  const DataFrame df =
      frame_of({{"k", ints({1, 1, 2, 2})}, {"a", floats({1, 2, 3, 5})}, {"t", texts({"p", "q", "r", "s"})}});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  EXPECT_EQ(rejection_of([&] { groupby_cov(g); }), "could not convert string to float: 'p'");
  EXPECT_EQ(rejection_of([&] { groupby_corr(g); }), "could not convert string to float: 'p'");
  EXPECT_EQ(rejection_of([&] { groupby_cov_options(g, std::nullopt, 1, false); }),
            "could not convert string to float: 'p'");
  const DataFrame r = groupby_cov_options(g, std::nullopt, 1, true);
  EXPECT_EQ(names_of(r), (Strings{"a"}));
  EXPECT_EQ(index_texts(r.index), (Strings{"1, a", "2, a"}));
  expect_near_all(column_doubles(r, 0), {0.5, 2.0});
  EXPECT_EQ(names_of(groupby_corr_options(g, "spearman", std::nullopt, true)), (Strings{"a"}));
  EXPECT_NE(rejection_of([&] { groupby_cov_options(g, std::nullopt, -1, true); }), "no error");
}

TEST(GroupPairwise, NoGroupsGiveAnEmptyFrame) {
  const DataFrame df = testing::empty_int_frame({"k", "a", "b"});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  for (const DataFrame& r : {groupby_cov(g), groupby_corr(g), groupby_cov_options(g, 2, 1, false),
                             groupby_corr_options(g, "kendall", std::nullopt, false)}) {
    EXPECT_EQ(frame_shape(r), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(r.row_multiindex.has_value());
  }
  EXPECT_EQ(frame_shape(groupby_corrwith(g, keyed_frame())), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(GroupPairwise, KeyLevelsAndRowLabelsOfSeveralAndOddKeys) {
  // Two keys: levels k1, k2 and the matrix row, the row index the joined label.
  const DataFrame two = frame_of({{"k1", ints({7, 7, 7})}, {"k2", texts({"y", "y", "y"})}, {"a", floats({1, 2, 4})},
                                  {"b", floats({1, 0, 1})}});
  const DataFrame r2 = groupby_cov(frame_groupby(two, {"k1", "k2"}, true, true, true));
  EXPECT_EQ(index_texts(r2.index), (Strings{"7|y, a", "7|y, b"}));
  ASSERT_EQ(r2.row_multiindex->levels.size(), 3u);
  EXPECT_TRUE(r2.row_multiindex->levels[0][0].is(types::IndexLabelKind::Int64));
  EXPECT_EQ(level_texts(*r2.row_multiindex, 1), (Strings{"y", "y"}));
  EXPECT_EQ(level_texts(*r2.row_multiindex, 2), (Strings{"a", "b"}));
  EXPECT_EQ(r2.row_multiindex->names[0]->text, "k1");
  EXPECT_EQ(r2.row_multiindex->names[1]->text, "k2");

  // An object key holding Int64 1, Float64 1.0 and Float64 1.5 forms three groups; the
  // float keys stand in their levels by their debug texts, and Bool keys as texts.
  const Column key = testing::objects({Scalar::int64(1), Scalar::int64(1), Scalar::float64(1.0), Scalar::float64(1.0),
                                       Scalar::float64(1.5), Scalar::float64(1.5)});
  const DataFrame odd = frame_of({{"k", key}, {"a", floats({1, 2, 3, 5, 7, 10})}});
  const FrameGrouping g = frame_groupby(odd, {"k"}, true, false, true);
  const DataFrame r = groupby_cov(g);
  EXPECT_EQ(index_texts(r.index), (Strings{"1, a", "1.0, a", "1.5, a"}));
  EXPECT_EQ(level_texts(*r.row_multiindex, 0), (Strings{"1", "Float64(1.0)", "Float64(1.5)"}));
  expect_near_all(column_doubles(r, 0), {0.5, 2.0, 4.5});
  EXPECT_TRUE(key_label_at_row(g, 0, "k").is(types::IndexLabelKind::Int64));

  const DataFrame flags = frame_of({{"k", columnar::column_from_bool_vec({1, 0})}, {"a", floats({1, 2})}});
  const FrameGrouping gf = frame_groupby(flags, {"k"}, true, true, true);
  EXPECT_EQ(types::label_to_string(key_label_at_row(gf, 0, "k")), "True");
  EXPECT_TRUE(key_label_at_row(gf, 1, "k").is(types::IndexLabelKind::Utf8));
}

TEST(GroupPairwise, NamesakeColumnsStayApart) {
  const DataFrame df = frame_of({{"k", ints({1, 1, 1})}, {"a", floats({1, 2, 3})}, {"a", floats({3, 1, 2})}});
  const DataFrame r = groupby_cov(frame_groupby(df, {"k"}, true, true, true));
  EXPECT_EQ(names_of(r), (Strings{"a", "a"}));
  expect_near_all(column_doubles(r, 0), {1.0, -0.5});
  expect_near_all(column_doubles(r, 1), {-0.5, 1.0});

  std::vector<DataFrame> frames;
  frames.push_back(frame_of({{"a", ints({1})}, {"b", ints({1})}}));
  frames.push_back(frame_of({{"c", ints({1})}, {"a", ints({1})}, {"a", ints({1})}}));
  Strings listed;
  for (const UnionColumn& u : union_column_names(frames)) listed.push_back(u.name + std::to_string(u.rank));
  EXPECT_EQ(listed, (Strings{"a0", "b0", "c0", "a1"}));
}

TEST(GroupPairwise, SubFrameKeepsRowLabelsAndDropsKeys) {
  const DataFrame df = keyed_frame();
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const std::vector<std::uint64_t> rows = {4, 1};
  const DataFrame f = group_sub_frame(g, rows);
  EXPECT_EQ(names_of(f), (Strings{"a", "b"}));
  EXPECT_EQ(index_texts(f.index), (Strings{"4", "1"}));
  expect_near_all(column_doubles(f, 0), {6.0, 2.0});
}

TEST(GroupCorrwith, OneRowPerGroupMatchedByRowLabel) {
  const DataFrame df = frame_of({{"k", texts({"x", "x", "x", "y", "y", "y"})},
                                 {"a", floats({1, 2, 3, 4, 6, 8})},
                                 {"t", texts({"p", "q", "r", "s", "t", "u"})},
                                 {"only_here", floats({1, 2, 3, 4, 5, 6})}});
  // Group y's rows carry labels 3..5, where other's a falls; by position it would rise.
  const DataFrame other = frame_of({{"a", floats({1, 2, 3, 3, 2, 1})}, {"t", floats({1, 2, 3, 4, 5, 6})}});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame r = groupby_corrwith(g, other);
  EXPECT_EQ(names_of(r), (Strings{"a"}));
  EXPECT_EQ(index_texts(r.index), (Strings{"x", "y"}));
  expect_near_all(column_doubles(r, 0), {1.0, -1.0});

  const FrameGrouping flat = frame_groupby(df, {"k"}, false, true, true);
  EXPECT_EQ(names_of(groupby_corrwith(flat, other)), (Strings{"k", "a"}));

  std::vector<Scalar> ns;
  for (std::int64_t i = 1; i <= 6; ++i) ns.push_back(Scalar::timedelta64(i));
  const DataFrame durations = frame_of({{"a", columnar::column_from_scalars(std::move(ns))}});
  const std::string refusal = rejection_of([&] { groupby_corrwith(g, durations); });
  EXPECT_EQ(refusal, "corrwith does not accept shared Timedelta64 columns");
  EXPECT_EQ(refusal.size(), 51u);
}

TEST(GroupCorrwith, ColumnFanOutMatchesSerialCorrelations) {
  const std::uint64_t rows = 8192;
  std::vector<std::pair<std::string, Column>> mine_cols, theirs_cols;
  for (int c = 0; c < 4; ++c) {
    Doubles x(rows), y(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      x[i] = std::sin(double(i * (c + 1)));
      y[i] = std::cos(double(i + c)) + (i % 7 == 0 ? testing::kNaN : 0.0);
    }
    mine_cols.emplace_back("c" + std::to_string(c), floats(x));
    theirs_cols.emplace_back("c" + std::to_string(c), floats(y));
  }
  const DataFrame mine = frame_of(mine_cols);
  const DataFrame theirs = frame_of(theirs_cols);
  const Series s = frame_corrwith(mine, theirs);
  EXPECT_EQ(index_texts(s.index), (Strings{"c0", "c1", "c2", "c3"}));
  const auto values = columnar::column_values(s.values);
  for (std::uint64_t c = 0; c < 4; ++c) {
    const Series a =
        series_new_named("a", index::index_clone(mine.index), columnar::column_clone(*frame_column_at(mine, c)));
    const Series b =
        series_new_named("b", index::index_clone(theirs.index), columnar::column_clone(*frame_column_at(theirs, c)));
    EXPECT_EQ(values[c].as_f64(), series_corr(a, b)) << c;
  }
  // An error of any column ends the call on the fan-out too.
  std::vector<std::pair<std::string, Column>> with_duration = theirs_cols;
  std::vector<Scalar> ns;
  for (std::uint64_t i = 0; i < rows; ++i) ns.push_back(Scalar::timedelta64(std::int64_t(i)));
  with_duration[2].second = columnar::column_from_scalars(std::move(ns));
  EXPECT_EQ(rejection_of([&] { frame_corrwith(mine, frame_of(with_duration)); }),
            "corrwith does not accept shared Timedelta64 columns");
}

}  // namespace group_pairwise_test_local
}  // namespace
}  // namespace qv::frame
