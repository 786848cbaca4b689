#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/model/frame_error.h"

namespace qv::frame {
namespace {
namespace group_agg_dicts_test_local {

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

Strings cells(const DataFrame& f, std::uint64_t j) {
  Strings out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) out.push_back(testing::cell_text(v));
  return out;
}

// Key k (groups x then y), value columns a (text) then b (Int64) then c (Float64).
DataFrame keyed_frame() {
  return frame_of({{"k", texts({"y", "x", "y", "x"})},
                   {"a", texts({"p", "q", "r", "s"})},
                   {"b", ints({1, 2, 3, 4})},
                   {"c", floats({0.5, 1.5, 2.5, 3.5})}});
}

TEST(AggDictList, ColumnsNamedByPairWithTwoColumnLevels) {
  const DataFrame df = keyed_frame();
  // Not every name is a dense one, so the general path answers.
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame r = agg_dict_list(g, {{"b", {"nunique", "size"}}, {"c", {"max"}}});
  EXPECT_EQ(names_of(r), (Strings{"b_nunique", "b_size", "c_max"}));
  EXPECT_EQ(index_texts(r.index), (Strings{"x", "y"}));
  EXPECT_EQ(cells(r, 0), (Strings{"2", "2"}));
  EXPECT_EQ(cells(r, 2), (Strings{"3.5", "2.5"}));
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*r.column_multiindex, 0), (Strings{"b", "b", "c"}));
  EXPECT_EQ(level_texts(*r.column_multiindex, 1), (Strings{"nunique", "size", "max"}));

  // Key columns lead without as_index and take an empty second level.
  const FrameGrouping flat = frame_groupby(df, {"k"}, false, true, true);
  const DataFrame f = agg_dict_list(flat, {{"b", {"sum", "mean"}}});
  EXPECT_EQ(names_of(f), (Strings{"k", "b_sum", "b_mean"}));
  EXPECT_EQ(cells(f, 0), (Strings{"x", "y"}));
  EXPECT_EQ(cells(f, 1), (Strings{"6", "4"}));
  EXPECT_EQ(cells(f, 2), (Strings{"3", "2"}));
  EXPECT_EQ(level_texts(*f.column_multiindex, 0), (Strings{"k", "b", "b"}));
  EXPECT_EQ(level_texts(*f.column_multiindex, 1), (Strings{"", "sum", "mean"}));
}

TEST(AggDictList, NoEntriesGiveTheGroupsAndEmptyLevels) {
  const DataFrame df = keyed_frame();
  const DataFrame r = agg_dict_list(frame_groupby(df, {"k"}, true, true, true), {});
  EXPECT_EQ(frame_shape(r), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(r.column_multiindex->levels.size(), 2u);
  // A column the frame lacks contributes nothing.
  EXPECT_EQ(frame_shape(agg_dict_list(frame_groupby(df, {"k"}, true, true, true), {{"zz", {"sum"}}})).second, 0u);
}

TEST(AggDictList, TextColumnsMeetTheNumericRefusals) {
  const DataFrame df = keyed_frame();
  for (const bool as_index : {true, false}) {
    const FrameGrouping g = frame_groupby(df, {"k"}, as_index, true, true);
    EXPECT_EQ(rejection_of([&] { agg_dict_list(g, {{"a", {"nunique", "median"}}}); }),
              "agg function failed [how->median,dtype->object]");
    EXPECT_EQ(rejection_of([&] { agg_dict_list(g, {{"a", {"skew"}}}); }), "could not convert string to float: 'p'");
  }
  const FrameGrouping flat = frame_groupby(df, {"k"}, false, true, true);
  EXPECT_EQ(rejection_of([&] { agg_dict_list(flat, {{"a", {"mean"}}}); }),
            "agg function failed [how->mean,dtype->object]");
  // Text sums and counts pass the gate.
  const DataFrame r = agg_dict_list(flat, {{"a", {"sum", "count"}}});
  EXPECT_EQ(cells(r, 1), (Strings{"qs", "pr"}));
  EXPECT_EQ(cells(r, 2), (Strings{"2", "2"}));
}

// Named aggregation meets the same gate: a mean of texts is refused, not NaN.
TEST(AggNamed, TextColumnsMeetTheNumericRefusals) {
  const DataFrame df = keyed_frame();
  for (const bool as_index : {true, false}) {
    const FrameGrouping g = frame_groupby(df, {"k"}, as_index, true, true);
    EXPECT_EQ(rejection_of([&] { agg_named(g, {{"m", "a", "mean"}}); }),
              "agg function failed [how->mean,dtype->object]");
    EXPECT_EQ(rejection_of([&] { agg_named(g, {{"s", "a", "std"}}); }), "could not convert string to float: 'p'");
    const DataFrame r = agg_named(g, {{"s", "a", "sum"}, {"n", "a", "count"}});
    const std::size_t first = as_index ? 0 : 1;
    EXPECT_EQ(cells(r, first), (Strings{"qs", "pr"}));
    EXPECT_EQ(cells(r, first + 1), (Strings{"2", "2"}));
  }
}

TEST(AggDicts, RefusalsNameTheirColumnOrFunction) {
  const DataFrame df = keyed_frame();
  const FrameGrouping g = frame_groupby(df, {"k"}, false, true, true);
  struct Case {
    std::string what;
    std::string message;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"duplicate pair", "agg_dict_list: duplicate aggregation 'sum' for column 'b' would need a duplicate output "
                        "column label",
       [&] { agg_dict_list(g, {{"b", {"sum", "sum"}}}); }},
      {"empty list", "agg_dict_list: function list for column 'b' must be non-empty",
       [&] { agg_dict_list(g, {{"b", {}}}); }},
      {"list key", "cannot aggregate group-by key column: 'k'", [&] { agg_dict_list(g, {{"k", {"sum"}}}); }},
      // Validation comes before any work: the later duplicate stops a valid first entry.
      {"validated first", "agg_dict_list: duplicate aggregation 'max' for column 'c' would need a duplicate output "
                          "column label",
       [&] { agg_dict_list(g, {{"b", {"sum"}}, {"c", {"max", "max"}}}); }},
      {"single key", "cannot aggregate group-by key column: 'k'", [&] { agg_dict_single(g, {{"k", "sum"}}); }},
      {"single name", "unsupported groupby aggregation: 'Sum'", [&] { agg_dict_single(g, {{"b", "Sum"}}); }},
      {"single text", "agg function failed [how->var,dtype->object]", [&] { agg_dict_single(g, {{"a", "var"}}); }},
      {"named missing", "agg_named: column 'zz' not found", [&] { agg_named(g, {{"out", "zz", "sum"}}); }},
      {"named key", "agg_named: cannot aggregate group-by key column 'k'",
       [&] { agg_named(g, {{"out", "k", "sum"}}); }},
      {"named twice", "agg_named: duplicate output name 'out'",
       [&] { agg_named(g, {{"out", "b", "sum"}, {"out", "c", "max"}}); }},
      {"named name", "unsupported groupby aggregation: 'ohlc'", [&] { agg_named(g, {{"out", "b", "ohlc"}}); }},
  };
  for (const Case& c : cases) EXPECT_EQ(rejection_of(c.call), c.message) << c.what;
}

TEST(AggDictSingle, FrameOrderAndPlainColumnNames) {
  const DataFrame df = keyed_frame();
  for (const bool as_index : {true, false}) {
    const FrameGrouping g = frame_groupby(df, {"k"}, as_index, true, true);
    // Entries given c then b come out b then c; a name for no column is passed over.
    const DataFrame r = agg_dict_single(g, {{"c", "nunique"}, {"zz", "sum"}, {"b", "max"}});
    const Strings want = as_index ? Strings{"b", "c"} : Strings{"k", "b", "c"};
    EXPECT_EQ(names_of(r), want);
    const std::uint64_t b = as_index ? 0 : 1;
    EXPECT_EQ(cells(r, b), (Strings{"4", "3"}));
    EXPECT_EQ(cells(r, b + 1), (Strings{"2", "2"}));
    EXPECT_FALSE(r.column_multiindex.has_value());
  }
  // A text sum keeps the joined texts.
  const DataFrame t = agg_dict_single(frame_groupby(df, {"k"}, false, true, true), {{"a", "sum"}});
  EXPECT_EQ(cells(t, 1), (Strings{"qs", "pr"}));
}

TEST(AggNamed, OutputsInGivenOrder) {
  const DataFrame df = keyed_frame();
  const FrameGrouping g = frame_groupby(df, {"k"}, true, false, true);
  const DataFrame r = agg_named(g, {{"total", "b", "sum"}, {"top", "a", "max"}, {"n", "c", "count"}});
  EXPECT_EQ(names_of(r), (Strings{"total", "top", "n"}));
  EXPECT_EQ(index_texts(r.index), (Strings{"y", "x"}));
  EXPECT_EQ(cells(r, 0), (Strings{"4", "6"}));
  EXPECT_EQ(cells(r, 1), (Strings{"r", "s"}));
  EXPECT_EQ(cells(r, 2), (Strings{"2", "2"}));

  // No groups: zero rows and the requested columns.
  const DataFrame empty = testing::empty_int_frame({"k", "b"});
  const DataFrame e = agg_named(frame_groupby(empty, {"k"}, true, true, true), {{"s", "b", "sum"}, {"m", "b", "max"}});
  EXPECT_EQ(names_of(e), (Strings{"s", "m"}));
  EXPECT_EQ(frame_shape(e).first, 0u);
}

TEST(AggDicts, KeysAndColumnsStayApartByPosition) {
  // Int64 1 and Float64 1.0 in one object key are two groups, in every entry.
  const Column key = testing::objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::int64(1), Scalar::float64(1.0)});
  const DataFrame df = frame_of({{"k", key}, {"b", ints({1, 2, 3, 5})}, {"b", ints({10, 20, 30, 40})}});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, false, true);
  const DataFrame named = agg_named(g, {{"s", "b", "sum"}});
  EXPECT_EQ(index_texts(named.index), (Strings{"1", "1.0"}));
  EXPECT_EQ(cells(named, 0), (Strings{"4", "7"}));
  // Both namesake columns are aggregated, each under its own position.
  const DataFrame single = agg_dict_single(g, {{"b", "sem"}});
  EXPECT_EQ(names_of(single), (Strings{"b", "b"}));
  EXPECT_EQ(cells(single, 0), (Strings{"1", "1.5"}));
  EXPECT_EQ(cells(single, 1), (Strings{"10", "10"}));
  const DataFrame list = agg_dict_list(g, {{"b", {"median", "size"}}});
  EXPECT_EQ(index_texts(list.index), (Strings{"1", "1.0"}));
  EXPECT_EQ(cells(list, 0), (Strings{"2", "3.5"}));
}

void expect_same_numbers(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(b[i])) {
      EXPECT_TRUE(std::isnan(a[i])) << what << " row " << i;
    } else {
      EXPECT_NEAR(a[i], b[i], 1e-9 * (1.0 + std::fabs(b[i]))) << what << " row " << i;
    }
  }
}

TEST(AggDicts, PairAggregationAgreesWithTheGeneralPath) {
  const std::uint64_t n = 40;
  std::vector<std::int64_t> k1(n), b(n);
  std::vector<double> c(n);
  std::vector<std::optional<std::string>> k2(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    k1[i] = static_cast<std::int64_t>((i * 7) % 5) - 2;
    k2[i] = std::string(1, static_cast<char>('p' + (i * 3) % 4));
    b[i] = static_cast<std::int64_t>((i * 13) % 11) - 4;
    c[i] = (i % 6 == 0) ? testing::kNaN : 0.25 * static_cast<double>((i * 5) % 9);
  }
  const DataFrame df = frame_of({{"k1", ints(k1)}, {"k2", texts(k2)}, {"b", ints(b)}, {"c", floats(c)}});
  const std::vector<std::vector<std::string>> key_sets = {{"k1"}, {"k2"}, {"k1", "k2"}};
  const std::vector<std::string> names = {"sum", "mean", "min", "max", "first", "last", "count", "median", "var",
                                          "std", "prod"};
  for (const auto& keys : key_sets) {
    for (const bool sort : {true, false}) {
      const FrameGrouping fast = frame_groupby(df, keys, true, sort, true);
      const FrameGrouping general = frame_groupby(df, keys, false, sort, true);
      const std::uint64_t lead = keys.size();
      // The list form: every pair through the pair aggregation against the general path.
      const std::vector<AggDictEntry> entries = {{"c", names}, {"b", {"sum", "max", "mean"}}};
      const DataFrame d = agg_dict_list(fast, entries);
      const DataFrame g = agg_dict_list(general, entries);
      ASSERT_EQ(names_of(d).size() + lead, names_of(g).size());
      EXPECT_EQ(level_texts(*d.column_multiindex, 1).front(), "sum");
      for (std::uint64_t j = 0; j < names_of(d).size(); ++j) {
        EXPECT_EQ(names_of(d)[j], names_of(g)[j + lead]);
        expect_same_numbers(column_doubles(d, j), column_doubles(g, j + lead), names_of(d)[j] + " by " + keys.back());
      }
      // The single form keeps plain names on both roads.
      for (const std::string& name : names) {
        const DataFrame ds = agg_dict_single(fast, {{"c", name}, {"b", name}});
        const DataFrame gs = agg_dict_single(general, {{"c", name}, {"b", name}});
        ASSERT_EQ(names_of(ds), (Strings{"b", "c"})) << name;
        for (std::uint64_t j = 0; j < 2; ++j) {
          expect_same_numbers(column_doubles(ds, j), column_doubles(gs, j + lead), name + " single by " + keys.back());
        }
      }
    }
  }
}

TEST(AttachAggPairLevels, CountMustMatchThePairs) {
  const DataFrame one = frame_of({{"a_b_sum", ints({1})}});
  const std::vector<AggPair> pairs = {{"a_b", "sum"}, {"a", "b_sum"}};
  EXPECT_EQ(rejection_of([&] { attach_agg_pair_levels(frame_clone(one), pairs); }),
            "agg_dict_list: built 1 columns for 2 requested (column, func) pairs");
  const DataFrame two = frame_of({{"a_b_sum", ints({1})}, {"a_b_sum", ints({2})}});
  const DataFrame r = attach_agg_pair_levels(frame_clone(two), pairs);
  EXPECT_EQ(level_texts(*r.column_multiindex, 0), (Strings{"a_b", "a"}));
  EXPECT_EQ(level_texts(*r.column_multiindex, 1), (Strings{"sum", "b_sum"}));
}

}  // namespace group_agg_dicts_test_local
}  // namespace
}  // namespace qv::frame
