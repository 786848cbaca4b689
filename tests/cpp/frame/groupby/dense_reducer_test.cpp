#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_aggregate.h"
#include "groupby_test_support.h"
#include "types/scalar_reductions.h"

namespace qv::frame {
namespace {
namespace dense_reducer_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::names_of;
using testing::panic_of;
using testing::rejection_of;
using testing::texts;
using Cells = std::vector<std::optional<double>>;

// A column's cells as numbers; a missing cell (Null or NaN) is nullopt.
Cells cells_of(const Column& column) {
  Cells out;
  for (const types::Scalar& v : columnar::column_values(column)) {
    if (v.is(types::ScalarTag::Float64) && !std::isnan(v.as_f64())) out.push_back(v.as_f64());
    else if (v.is(types::ScalarTag::Int64)) out.push_back(static_cast<double>(v.as_int64()));
    else out.push_back(std::nullopt);
  }
  return out;
}

void expect_cells_near(const Cells& got, const Cells& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].has_value(), want[k].has_value()) << what << " group " << k;
    if (!want[k]) continue;
    const double tol = 1e-9 * std::max(1.0, std::abs(*want[k]));
    EXPECT_NEAR(*got[k], *want[k], tol) << what << " group " << k;
  }
}

FrameGrouping grouping_of(const DataFrame& frame, std::vector<std::string> keys, bool as_index = true,
                          bool sort = true) {
  return frame_groupby(frame, std::move(keys), as_index, sort, true);
}

// The results of the reducer selected in pair order, as named cells.
std::vector<std::pair<std::string, Cells>> reduce(const DataFrame& frame, const std::vector<AggPair>& pairs,
                                                  const DenseGroupIds& groups) {
  std::vector<std::string> columns;
  for (const AggPair& p : pairs) {
    if (std::find(columns.begin(), columns.end(), p.column) == columns.end()) columns.push_back(p.column);
  }
  std::vector<std::pair<std::string, Cells>> out;
  for (auto& [name, column] : dense_reduce_select(pairs, dense_group_reduce(frame, pairs, columns, groups))) {
    out.emplace_back(name, cells_of(column));
  }
  return out;
}

TEST(DenseReducerTest, StatisticsPerGroupInOutputOrder) {
  // Slots: 0 = one row 5; 1 = [2,2,2]; 2 = [1,3]; 3 = [2,2,2,2]; 4 = unused; 5 = [4,-1,7,0].
  const std::vector<double> x = {5, 2, 1, 2, 3, 2, 2, 2, 2, 2, 4, -1, 7, 0};
  const std::vector<std::uint64_t> ids = {0, 1, 2, 1, 2, 1, 3, 3, 3, 3, 5, 5, 5, 5};
  const DataFrame frame = frame_of({{"x", floats(x)}});
  const DenseGroupIds groups{ids, 6, {5, 0, 1, 2, 3}};
  const std::optional<double> na;
  const std::vector<types::Scalar> slot5 = {types::Scalar::float64(4), types::Scalar::float64(-1),
                                             types::Scalar::float64(7), types::Scalar::float64(0)};
  const double skew5 = types::scalar_values_skew(slot5).as_f64();
  const double kurt5 = types::scalar_values_kurt(slot5).as_f64();
  struct Case {
    std::string name;
    Cells want;  // slots 5, 0, 1, 2, 3
  };
  const std::vector<Case> cases = {
      {"count", {4, 1, 3, 2, 4}},
      {"sum", {10, 5, 6, 4, 8}},
      {"mean", {2.5, 5, 2, 2, 2}},
      {"min", {-1, 5, 2, 1, 2}},
      {"max", {7, 5, 2, 3, 2}},
      {"prod", {0, 5, 8, 3, 16}},
      {"first", {4, 5, 2, 1, 2}},
      {"last", {0, 5, 2, 3, 2}},
      {"var", {41.0 / 3, na, 0, 2, 0}},
      {"std", {std::sqrt(41.0 / 3), na, 0, std::sqrt(2.0), 0}},
      {"sem", {std::sqrt(41.0 / 3 / 4), na, 0, 1, 0}},
      // [2,2,2] has skew 0 but no kurtosis (fewer than four rows).
      {"skew", {skew5, na, 0, na, 0}},
      {"kurt", {kurt5, na, na, na, 0}},
      {"kurtosis", {kurt5, na, na, na, 0}},
  };
  std::vector<AggPair> pairs;
  for (const Case& c : cases) pairs.push_back(AggPair{"x", c.name});
  const auto got = reduce(frame, pairs, groups);
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(got[i].first, "x_" + cases[i].name);
    expect_cells_near(got[i].second, cases[i].want, cases[i].name);
  }
}

TEST(DenseReducerTest, ColumnTypesAndInt64Values) {
  const DataFrame frame = frame_of({{"n", ints({1, 3, 10})}, {"x", floats({1, 2, 3})}});
  const DenseGroupIds groups{{0, 0, 1}, 2, {0, 1}};
  const DenseReduceResults results =
      dense_group_reduce(frame, {{"n", "var"}, {"n", "count"}, {"x", "mean"}}, {"n", "x"}, groups);
  const NamedColumns cols = dense_reduce_select({{"n", "var"}, {"n", "count"}, {"x", "mean"}}, results);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_TRUE(cols[0].second.dtype().is(types::DTypeKind::Float64));
  EXPECT_TRUE(cols[1].second.dtype().is(types::DTypeKind::Int64));
  expect_cells_near(cells_of(cols[0].second), {2, std::nullopt}, "n var");
  expect_cells_near(cells_of(cols[1].second), {2, 1}, "n count");
  expect_cells_near(cells_of(cols[2].second), {1.5, 3}, "x mean");
  // No groups: empty columns.
  const DataFrame empty = frame_of({{"x", floats({})}});
  const NamedColumns none = dense_reduce_select(
      {{"x", "sum"}, {"x", "count"}}, dense_group_reduce(empty, {{"x", "sum"}, {"x", "count"}}, {"x"}, {}));
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(columnar::column_len(none[0].second), 0u);
  EXPECT_EQ(columnar::column_len(none[1].second), 0u);
}

TEST(DenseReducerTest, NamesakeColumnsKeepTheirOwnResults) {
  const DataFrame frame = frame_of({{"x", floats({1, 2, 3})}, {"y", floats({0, 0, 0})}, {"x", floats({10, 20, 30})}});
  const DenseGroupIds groups{{0, 1, 0}, 2, {0, 1}};
  const std::vector<AggPair> pairs = {{"x", "sum"}, {"x", "max"}, {"x", "sum"}, {"y", "sum"}, {"x", "max"}};
  const auto got = reduce(frame, pairs, groups);
  ASSERT_EQ(got.size(), 5u);
  const std::vector<std::string> want_names = {"x_sum", "x_max", "x_sum", "y_sum", "x_max"};
  const std::vector<Cells> want = {{4, 2}, {3, 2}, {40, 20}, {0, 0}, {30, 20}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want_names[i]);
    expect_cells_near(got[i].second, want[i], want_names[i]);
  }
}

TEST(DenseReducerTest, SelectionRefusesAPairWithoutResultAndTheGateInvariantPanics) {
  const DataFrame frame = frame_of({{"x", floats({1, 2})}, {"s", texts({"a", "b"})}});
  const DenseGroupIds groups{{0, 0}, 1, {0}};
  const std::string dropped = "agg: dense f64 reducer for 'median' dropped column 'x'";
  EXPECT_EQ(rejection_of([&] {
              dense_reduce_select({{"x", "median"}},
                                  dense_group_reduce(frame, {{"x", "median"}}, {"x"}, groups));
            }),
            dropped);
  EXPECT_EQ(rejection_of([&] { dense_reduce_select({{"x", "median"}}, DenseReduceResults{}); }), dropped);
  // A column left out of the column list is not reduced.
  EXPECT_EQ(rejection_of([&] { dense_reduce_select({{"x", "sum"}}, dense_group_reduce(frame, {{"x", "sum"}}, {}, groups)); }),
            "agg: dense f64 reducer for 'sum' dropped column 'x'");
  EXPECT_EQ(panic_of([&] { dense_group_reduce(frame, {{"s", "sum"}}, {"s"}, groups); }),
            "dense moment gate admits only f64/Int64 value columns");
  EXPECT_NE(panic_of([&] { dense_group_reduce(frame, {{"x", "sum"}}, {"x"}, DenseGroupIds{{0, 1}, 1, {0}}); }),
            "no panic");
  EXPECT_NE(panic_of([&] { dense_group_reduce(frame, {{"x", "sum"}}, {"x"}, DenseGroupIds{{0, 0}, 1, {1}}); }),
            "no panic");
}

// ---- the gate ----

TEST(DenseAggregateGateTest, DeclinesWhatTheReducerCannotServe) {
  const DataFrame frame = frame_of({{"k", ints({1, 2, 1, 3})},
                                    {"x", floats({1, 2, 3, 4})},
                                    {"nan", floats({1, kNaN, 3, 4})},
                                    {"n", ints({1, 2, 3, 4})},
                                    {"s", texts({"a", "b", "a", "c"})},
                                    {"sm", texts({"a", std::nullopt, "a", "c"})},
                                    {"f", floats({0.5, 1.5, 0.5, 2.5})},
                                    {"wide", ints({0, 5000000, 0, 5000000})}});
  struct Case {
    std::string label;
    std::vector<std::string> keys;
    bool as_index;
    std::vector<AggPair> pairs;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"median anywhere", {"k"}, true, {{"x", "sum"}, {"x", "median"}}, false},
      {"Int64 moments", {"k"}, true, {{"n", "mean"}, {"n", "std"}}, true},
      {"Int64 sum", {"k"}, true, {{"n", "sum"}}, false},
      {"Int64 with a non-moment", {"k"}, true, {{"n", "mean"}, {"x", "sum"}}, false},
      {"NaN row", {"k"}, true, {{"nan", "mean"}}, false},
      {"absent column", {"k"}, true, {{"zz", "mean"}}, false},
      {"text column", {"k"}, true, {{"s", "count"}}, false},
      {"text key", {"s"}, true, {{"x", "sum"}}, true},
      {"text key with a missing row", {"sm"}, true, {{"x", "sum"}}, false},
      {"text key with a missing row, keys as columns", {"sm"}, false, {{"x", "sum"}}, false},
      {"Float64 key", {"f"}, true, {{"x", "sum"}}, false},
      {"Float64 key, keys as columns", {"f"}, false, {{"x", "sum"}}, false},
      {"wide Int64 key", {"wide"}, true, {{"x", "sum"}}, false},
      {"wide Int64 key, keys as columns", {"wide"}, false, {{"x", "sum"}}, false},
      {"Int64 and text keys, keys as columns", {"k", "s"}, false, {{"x", "sum"}}, true},
      {"Int64 and Float64 keys", {"k", "f"}, true, {{"x", "sum"}}, false},
      {"no pairs", {"k"}, true, {}, true},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = grouping_of(frame, c.keys, c.as_index);
    EXPECT_EQ(groupby_dense_aggregate(gb, c.pairs).has_value(), c.applies) << c.label;
  }
}

TEST(DenseAggregateGateTest, ShapesOfTheResultPerRoute) {
  const DataFrame frame = frame_of({{"k", ints({3, 1, 3, 2})},
                                    {"s", texts({"b", "a", "b", "a"})},
                                    {"x", floats({1, 2, 3, 4})}});
  const std::vector<AggPair> pairs = {{"x", "sum"}, {"x", "count"}};
  struct Case {
    std::string label;
    std::vector<std::string> keys;
    bool as_index, sort;
    std::vector<std::string> index, names;
    bool multiindex;
  };
  const std::vector<Case> cases = {
      {"Int64 key", {"k"}, true, true, {"1", "2", "3"}, {"x_sum", "x_count"}, false},
      {"Int64 key unsorted", {"k"}, true, false, {"3", "1", "2"}, {"x_sum", "x_count"}, false},
      {"text key", {"s"}, true, true, {"a", "b"}, {"x_sum", "x_count"}, false},
      {"two keys", {"s", "k"}, true, true, {"a|1", "a|2", "b|3"}, {"x_sum", "x_count"}, true},
      {"keys as columns", {"s", "k"}, false, false, {"0", "1", "2"}, {"s", "k", "x_sum", "x_count"}, false},
  };
  for (const Case& c : cases) {
    const auto out = groupby_dense_aggregate(grouping_of(frame, c.keys, c.as_index, c.sort), pairs);
    ASSERT_TRUE(out.has_value()) << c.label;
    EXPECT_EQ(index_texts(out->index), c.index) << c.label;
    EXPECT_EQ(names_of(*out), c.names) << c.label;
    EXPECT_EQ(out->row_multiindex.has_value(), c.multiindex) << c.label;
  }
  // No pairs: the group rows without columns.
  const auto bare = groupby_dense_aggregate(grouping_of(frame, {"k"}), {});
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(index_texts(bare->index), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(names_of(*bare).empty());
}

// Random frames: the dense result equals the per-group scalar reductions over the
// groups of the general strategy, on every route.
DataFrame random_frame(std::uint64_t rows, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int64_t> small(0, 9);
  std::uniform_int_distribution<std::int64_t> few(-2, 2);
  std::uniform_int_distribution<int> pick(0, 3);
  std::normal_distribution<double> normal(1.0, 3.0);
  std::uniform_int_distribution<std::int64_t> big(-1000000, 1000000);
  const std::vector<std::string> words = {"pear", "fig", "apple", "kiwi"};
  std::vector<std::int64_t> k1, k2, n;
  std::vector<std::optional<std::string>> s;
  std::vector<double> x;
  for (std::uint64_t r = 0; r < rows; ++r) {
    k1.push_back(small(rng));
    k2.push_back(few(rng));
    s.push_back(words[pick(rng)]);
    x.push_back(normal(rng));
    n.push_back(big(rng));
  }
  return frame_of({{"k1", ints(k1)}, {"s", texts(s)}, {"x", floats(x)}, {"k2", ints(k2)}, {"n", ints(n)}});
}

std::optional<double> expected_statistic(const std::string& name, const std::vector<types::Scalar>& v) {
  types::Scalar out;
  if (name == "count") return static_cast<double>(v.size());
  if (name == "first") out = v.front();
  else if (name == "last") out = v.back();
  else if (name == "sum") out = types::scalar_values_sum(v);
  else if (name == "mean") out = types::scalar_values_mean(v);
  else if (name == "min") out = types::scalar_values_min(v);
  else if (name == "max") out = types::scalar_values_max(v);
  else if (name == "prod") out = types::scalar_values_prod(v);
  else if (name == "var") out = types::scalar_values_var(v, 1);
  else if (name == "std") out = types::scalar_values_std(v, 1);
  else if (name == "sem") out = types::scalar_values_sem(v, 1);
  else if (name == "skew") out = types::scalar_values_skew(v);
  else out = types::scalar_values_kurt(v);
  return cells_of(columnar::column_from_scalars({out}))[0];
}

void expect_equals_general(const DataFrame& frame, const FrameGrouping& gb, const std::vector<AggPair>& pairs,
                           const std::string& label) {
  const auto out = groupby_dense_aggregate(gb, pairs);
  ASSERT_TRUE(out.has_value()) << label;
  const GroupKeys groups = group_frame_by_keys_general(gb);
  std::vector<std::string> want_labels;
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    want_labels.push_back(types::label_to_string(group_key_value(gb, groups.first_row(g))));
  }
  const std::size_t offset = gb.as_index ? 0 : gb.keys.size();
  if (gb.as_index) {
    EXPECT_EQ(index_texts(out->index), want_labels) << label;
  } else {
    for (std::size_t k = 0; k < gb.keys.size(); ++k) {
      const auto key_values = columnar::column_values(*frame_column_at(*out, k));
      const auto source = columnar::column_values(*frame_column(frame, gb.keys[k]));
      ASSERT_EQ(key_values.size(), groups.group_count()) << label;
      for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
        EXPECT_EQ(types::scalar_to_string(key_values[g]), types::scalar_to_string(source[groups.first_row(g)]))
            << label;
      }
    }
  }
  ASSERT_EQ(names_of(*out).size(), offset + pairs.size()) << label;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(names_of(*out)[offset + i], pairs[i].column + "_" + pairs[i].name) << label;
    const auto values = columnar::column_values(*frame_column(frame, pairs[i].column));
    Cells want;
    for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
      std::vector<types::Scalar> group_values;
      for (const std::uint64_t r : groups.rows[g]) group_values.push_back(values[r]);
      want.push_back(expected_statistic(pairs[i].name, group_values));
    }
    expect_cells_near(cells_of(*frame_column_at(*out, offset + i)), want, label + " " + pairs[i].name);
  }
}

TEST(DenseAggregateGateTest, EveryRouteEqualsTheScalarReductionsOfTheGeneralGroups) {
  const std::vector<std::string> all = {"sum",  "count", "mean", "min", "max", "prod", "first",
                                        "last", "var",   "std",  "sem", "skew", "kurt", "kurtosis"};
  std::vector<AggPair> every;
  for (const auto& n : all) every.push_back(AggPair{"x", n});
  const std::vector<AggPair> moments = {{"n", "mean"}, {"x", "skew"}, {"n", "kurt"}, {"n", "sem"}, {"x", "var"}};
  struct Case {
    std::vector<std::string> keys;
    bool as_index, sort;
  };
  const std::vector<Case> cases = {
      {{"k1"}, true, true},         {{"k1"}, true, false},        {{"s"}, true, true},
      {{"s"}, true, false},         {{"k1", "k2"}, true, true},   {{"k2", "k1"}, true, false},
      {{"s", "k2"}, true, true},    {{"k2", "s"}, true, false},   {{"k1"}, false, true},
      {{"s"}, false, false},        {{"k2", "s"}, false, true},   {{"s", "k1"}, false, false},
  };
  for (const std::uint64_t rows : {10u, 300u}) {
    const DataFrame frame = random_frame(rows, 7 + static_cast<std::uint32_t>(rows));
    for (const Case& c : cases) {
      const FrameGrouping gb = grouping_of(frame, c.keys, c.as_index, c.sort);
      const std::string label = fmt::format("{} rows, keys {}, as_index {}, sort {}", rows, fmt::join(c.keys, ","),
                                            c.as_index, c.sort);
      expect_equals_general(frame, gb, every, label);
      expect_equals_general(frame, gb, moments, label + " moments");
      // Statistic sets that run loops of their own.
      for (const auto& few : std::vector<std::vector<AggPair>>{
               {{"x", "sum"}}, {{"x", "std"}}, {{"x", "mean"}, {"x", "sem"}}, {{"x", "max"}}, {{"x", "count"}}}) {
        expect_equals_general(frame, gb, few, label + " " + few.front().name);
      }
    }
  }
}

TEST(DenseAggregateGateTest, Int64KeySpanLimitOverTenRows) {
  struct Case {
    std::vector<std::int64_t> keys;
    bool applies;
  };
  // 10 rows allow 160 slots.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},
      {{0, 159, 0, 159, 0, 159, 0, 159, 0, 159}, true},
      {{0, 160, 0, 160, 0, 160, 0, 160, 0, 160}, false},
      {{0, 5000000, 0, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const DataFrame frame = frame_of({{"k", ints(c.keys)}, {"x", floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}});
    for (const bool as_index : {true, false}) {
      const FrameGrouping gb = grouping_of(frame, {"k"}, as_index);
      EXPECT_EQ(groupby_dense_aggregate(gb, {{"x", "mean"}}).has_value(), c.applies) << c.keys[1] << as_index;
      if (c.applies) expect_equals_general(frame, gb, {{"x", "mean"}}, "span");
    }
  }
}

// ---- the dense moment over every value column ----

TEST(DenseMomentTest, NumericValueColumnsUnderTheirOwnNames) {
  const DataFrame frame = frame_of({{"k", ints({1, 1, 1, 2, 2, 2, 1})},
                                    {"x", floats({1, 2, 4, 0, 5, 3, 9})},
                                    {"s", texts({"a", "b", "c", "d", "e", "f", "g"})},
                                    {"n", ints({3, 1, 4, 1, 5, 9, 2})},
                                    {"x", floats({2, 2, 2, 1, 1, 2, 2})}});
  for (const std::string name : {"sem", "skew", "kurt"}) {
    const FrameGrouping gb = grouping_of(frame, {"k"});
    const auto out = groupby_dense_moment(gb, name);
    ASSERT_TRUE(out.has_value()) << name;
    EXPECT_EQ(names_of(*out), (std::vector<std::string>{"x", "n", "x"})) << name;
    EXPECT_EQ(index_texts(out->index), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(out->row_multiindex.has_value());
    const GroupKeys groups = group_frame_by_keys_general(gb);
    const std::vector<std::uint64_t> positions = {1, 3, 4};
    for (std::size_t j = 0; j < positions.size(); ++j) {
      const auto values = columnar::column_values(*frame_column_at(frame, positions[j]));
      Cells want;
      for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
        std::vector<types::Scalar> v;
        for (const std::uint64_t r : groups.rows[g]) v.push_back(values[r]);
        want.push_back(expected_statistic(name, v));
      }
      expect_cells_near(cells_of(*frame_column_at(*out, j)), want, name + " column " + std::to_string(j));
    }
  }
}

TEST(DenseMomentTest, DeclinesForTheCallersLoop) {
  const Column timedeltas =
      columnar::column_from_timedelta_vec_with_validity({1, 2, 3}, columnar::validity_new_all_valid(3));
  struct Case {
    std::string label;
    DataFrame frame;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"Timedelta64 column", frame_of({{"k", ints({1, 1, 2})}, {"x", floats({1, 2, 3})}, {"t", timedeltas}}), {"k"}},
      {"only text", frame_of({{"k", ints({1, 1, 2})}, {"s", texts({"a", "b", "c"})}}), {"k"}},
      {"missing row", frame_of({{"k", ints({1, 1, 2})}, {"x", floats({1, kNaN, 3})}}), {"k"}},
      {"Float64 key", frame_of({{"k", floats({1, 1, 2})}, {"x", floats({1, 2, 3})}}), {"k"}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(groupby_dense_moment(grouping_of(c.frame, c.keys), "skew").has_value()) << c.label;
  }
  // Two keys: the flat labels, no row MultiIndex.
  const DataFrame two = frame_of({{"a", ints({1, 1, 2})}, {"b", ints({5, 5, 6})}, {"x", floats({1, 2, 3})}});
  const auto out = groupby_dense_moment(grouping_of(two, {"a", "b"}), "sem");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(index_texts(out->index), (std::vector<std::string>{"1|5", "2|6"}));
  EXPECT_FALSE(out->row_multiindex.has_value());
  expect_cells_near(cells_of(*frame_column_at(*out, 0)), {0.5, std::nullopt}, "sem");
}

// ---- pairs served whole by the dense path ----

TEST(AggregatePairsTest, DensePairsKeepPairOrderAndNamesakes) {
  const DataFrame frame =
      frame_of({{"k", ints({1, 2, 1})}, {"x", floats({1, 2, 3})}, {"y", floats({4, 5, 6})}, {"x", floats({7, 8, 9})}});
  const auto out = groupby_aggregate_pairs(grouping_of(frame, {"k"}),
                                           {{"y", "max"}, {"x", "sum"}, {"x", "sum"}, {"x", "first"}});
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"y_max", "x_sum", "x_sum", "x_first"}));
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"1", "2"}));
  const std::vector<Cells> want = {{6, 5}, {4, 2}, {16, 8}, {1, 2}};
  for (std::size_t j = 0; j < want.size(); ++j) expect_cells_near(cells_of(*frame_column_at(out, j)), want[j], "pair");
}

// Pairs the dense path declines: each name computed once over the columns asked of it.
TEST(AggregatePairsTest, GeneralPairsGatherInPairOrder) {
  const DataFrame frame = frame_of({{"k", ints({2, 1, 2, 1, 2})},
                                    {"a", floats({1, 2, 3, 4, 8})},
                                    {"s", texts({"q", "b", "a", "c", "z"})},
                                    {"b", floats({kNaN, 1, 5, 1, 7})},
                                    {"a", floats({9, kNaN, 0, 3, 3})}});
  struct Case {
    std::string label;
    std::vector<AggPair> pairs;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> cells;  // per column, the groups 1 and 2
  };
  const std::vector<Case> cases = {
      {"sum twice and a median",
       {{"b", "sum"}, {"a", "sum"}, {"a", "median"}},
       {"b_sum", "a_sum", "a_median"},
       {{"2", "12"}, {"6", "12"}, {"3", "3"}}},
      {"count first",
       {{"b", "count"}, {"s", "min"}, {"s", "max"}},
       {"b_count", "s_min", "s_max"},
       {{"2", "2"}, {"b", "a"}, {"c", "z"}}},
      {"first and last of one column",
       {{"b", "first"}, {"b", "last"}},
       {"b_first", "b_last"},
       {{"1", "5"}, {"1", "7"}}},
      {"namesakes in order",
       {{"a", "min"}, {"a", "min"}},
       {"a_min", "a_min"},
       {{"2", "1"}, {"3", "0"}}},
      {"namesakes differ",
       {{"a", "max"}, {"a", "max"}, {"b", "median"}},
       {"a_max", "a_max", "b_median"},
       {{"4", "8"}, {"3", "9"}, {"1", "6"}}},
  };
  for (const Case& c : cases) {
    const DataFrame out = groupby_aggregate_pairs(grouping_of(frame, {"k"}), c.pairs);
    EXPECT_EQ(names_of(out), c.names) << c.label;
    EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"1", "2"})) << c.label;
    EXPECT_TRUE(out.allows_duplicate_labels) << c.label;
    for (std::size_t j = 0; j < c.cells.size(); ++j) {
      std::vector<std::string> got;
      for (const auto& v : columnar::column_values(*frame_column_at(out, j))) got.push_back(testing::cell_text(v));
      EXPECT_EQ(got, c.cells[j]) << c.label << " column " << j;
    }
  }
}

TEST(AggregatePairsTest, FailuresOfTheNamesAndTheGathering) {
  const DataFrame frame =
      frame_of({{"k", ints({1, 1, 2})}, {"x", floats({1, kNaN, 3})}, {"s", texts({"a", "b", "c"})}});
  const FrameGrouping gb = grouping_of(frame, {"k"});
  EXPECT_EQ(rejection_of([&] { groupby_aggregate_pairs(gb, {{"x", "sum"}, {"zz", "median"}}); }),
            "agg: typed reducer for 'median' dropped column 'zz'");
  EXPECT_EQ(rejection_of([&] { groupby_aggregate_pairs(gb, {{"zz", "sum"}}); }),
            "agg: typed reducer for 'sum' dropped column 'zz'");
  EXPECT_EQ(rejection_of([&] { groupby_aggregate_pairs(gb, {{"x", "sum"}, {"s", "mean"}}); }),
            "agg function failed [how->mean,dtype->object]");
  EXPECT_EQ(rejection_of([&] { groupby_aggregate_pairs(gb, {{"x", "nope"}}); }),
            "unsupported groupby aggregation: 'nope'");
}

}  // namespace dense_reducer_test_local
}  // namespace
}  // namespace qv::frame
