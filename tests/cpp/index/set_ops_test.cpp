#include "index/set_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_meta.h"
#include "label_helpers.h"

namespace qv::index::test::set_ops_test {
namespace {

using SetOp = std::function<Index(const Index&, const Index&)>;

struct SetCase {
  const char* what;
  Index self;
  Index other;
  std::vector<IndexLabel> expected;
};

void expect_cases(const SetOp& op, const std::vector<SetCase>& cases) {
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts_of(op(c.self, c.other)), debug_texts(c.expected));
  }
}

Index named(Index index, const char* name) {
  index.set_name(label_name_from_str(name));
  return index;
}

bool typed_source(const Index& index) { return index.labels().source_as<TypedValuesSource>() != nullptr; }

constexpr std::int64_t t1 = 1'000;
constexpr std::int64_t t2 = 2'000;

TEST(IndexUnion, KeepsSelfOrderAndCountsRepeatsAsMultiset) {
  expect_cases(index_union,
               {
                   {"ints", index_from_int64_vec({1, 2, 3}), index_from_int64_vec({3, 4}), {I(1), I(2), I(3), I(4)}},
                   {"self repeats stay in place", index_new({I(3), I(1), I(3)}), index_new({I(1), I(4)}),
                    {I(3), I(1), I(3), I(4)}},
                   {"other repeats: max of counts at first place", index_new({I(3), I(1), I(3)}),
                    index_new({I(4), I(1), I(4)}), {I(3), I(3), I(1), I(4), I(4)}},
                   {"texts", index_new({S("b"), S("a")}), index_new({S("a"), S("a")}), {S("b"), S("a"), S("a")}},
                   {"repeats united with itself", index_new({S("a"), S("b"), S("a")}),
                    index_new({S("a"), S("b"), S("a")}), {S("a"), S("a"), S("b")}},
                   {"int 2 equals float 2.0, self's label kept", index_new({I(1), I(2)}), index_new({F(2.0), F(2.5)}),
                    {I(1), I(2), F(2.5)}},
                   {"NaN matches NaN", index_new({F(1.5), F(kNaN)}), index_new({F(kNaN), F(2.5)}),
                    {F(1.5), F(kNaN), F(2.5)}},
                   {"datetimes, NaT matches NaT", index_from_datetime_ns({kNaT, t1}), index_from_datetime_ns({t2, kNaT}),
                    {DT(kNaT), DT(t1), DT(t2)}},
                   {"durations with repeats", index_from_timedelta_ns({5, 5}), index_from_timedelta_ns({6, 5, 6}),
                    {TD(5), TD(5), TD(6), TD(6)}},
                   {"mixed labels, other repeats via 1 == 1.0", index_new({S("a"), I(1), S("a")}),
                    index_new({I(1), F(1.0), S("b")}), {S("a"), S("a"), I(1), I(1), S("b")}},
                   {"datetime and duration never match", index_new({DT(5)}), index_new({TD(5)}), {DT(5), TD(5)}},
                   {"empty other", index_new({S("x"), S("x")}), index_new({}), {S("x"), S("x")}},
                   {"empty self", index_new({}), index_new({S("x")}), {S("x")}},
               });
}

TEST(IndexUnion, RangesAndIntsCombineAsTypedValues) {
  const Index u = index_union(index_from_unit_range(0, 3), index_from_unit_range(2, 3));
  EXPECT_TRUE(typed_source(u));
  EXPECT_EQ(texts_of(u), debug_texts({I(0), I(1), I(2), I(3), I(4)}));
  EXPECT_FALSE(u.range_span().has_value());

  EXPECT_EQ(int64_union_values(std::vector<std::int64_t>{3, 1, 3}, std::vector<std::int64_t>{4, 1, 4}),
            (std::vector<std::int64_t>{3, 3, 1, 4, 4}));
  EXPECT_EQ(int64_union_values(std::vector<std::int64_t>{3, 1, 3}, std::vector<std::int64_t>{1, 4}),
            (std::vector<std::int64_t>{3, 1, 3, 4}));
}

TEST(IndexUnion, WithItselfGivesNewIndexWithoutFrequency) {
  Index dates = index_with_freq(index_with_tz(index_from_datetime_ns({t1, t2}), "UTC"), "D");
  dates = named(std::move(dates), "when");
  const Index u = index_union(dates, dates);
  EXPECT_EQ(texts_of(u), texts_of(dates));
  EXPECT_NE(u.id(), dates.id());
  EXPECT_FALSE(u.freq().has_value());
  EXPECT_EQ(u.tz(), std::optional<std::string>("UTC"));
  ASSERT_TRUE(u.name().has_value());
  EXPECT_EQ(u.name()->text, "when");
}

TEST(IndexSetOps, SharedNameRules) {
  struct Case {
    const char* what;
    std::optional<LabelName> a;
    std::optional<LabelName> b;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"equal", label_name_from_str("a"), label_name_from_str("a"), "a"},
      {"different", label_name_from_str("a"), label_name_from_str("b"), std::nullopt},
      {"one missing", label_name_from_str("a"), std::nullopt, std::nullopt},
      {"same text, only one from a label", label_name_from_label(I(1)), label_name_from_str("1"), std::nullopt},
      {"same text, equal source labels", label_name_from_label(I(1)), LabelName{"1", F(1.0)}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Index a = index_new({I(1)});
    Index b = index_new({I(2)});
    a.set_name(c.a);
    b.set_name(c.b);
    for (const SetOp& op : {SetOp(index_union), SetOp(index_intersection), SetOp(index_symmetric_difference)}) {
      const Index out = op(a, b);
      EXPECT_EQ(out.name() ? std::optional<std::string>(out.name()->text) : std::nullopt, c.expected);
    }
  }
  // An unnamed empty side leaves no name.
  EXPECT_FALSE(index_union(named(index_new({S("a")}), "n"), index_new({})).name().has_value());
}

TEST(IndexSetOps, TimeZonesCombineToUtc) {
  struct Case {
    const char* what;
    std::optional<const char*> a;
    std::optional<const char*> b;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"same zone", "Asia/Tokyo", "Asia/Tokyo", "Asia/Tokyo"},
      {"different zones", "Asia/Tokyo", "Europe/Paris", "UTC"},
      {"zone and naive", "Asia/Tokyo", std::nullopt, std::nullopt},
      {"naive and zone", std::nullopt, "Europe/Paris", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Index a = index_from_datetime_ns({t1, t2});
    Index b = index_from_datetime_ns({t2, 3'000});
    if (c.a) a = index_with_tz(std::move(a), *c.a);
    if (c.b) b = index_with_tz(std::move(b), *c.b);
    for (const SetOp& op : {SetOp(index_union), SetOp(index_intersection), SetOp(index_symmetric_difference)})
      EXPECT_EQ(op(a, b).tz(), c.expected);
    // A difference keeps self's zone.
    EXPECT_EQ(index_difference(a, b).tz(), c.a ? std::optional<std::string>(*c.a) : std::nullopt);
  }
}

TEST(IndexIntersection, DistinctLabelsOfSelfInSelfOrder) {
  expect_cases(index_intersection,
               {
                   {"sorted ints with repeats (hash path)", index_new({I(1), I(2), I(2), I(3)}),
                    index_new({I(2), I(3), I(3), I(5)}), {I(2), I(3)}},
                   {"self order", index_from_int64_vec({3, 1, 2}), index_from_int64_vec({2, 3}), {I(3), I(2)}},
                   {"texts", index_new({S("b"), S("a"), S("b")}), index_new({S("b"), S("c")}), {S("b")}},
                   {"sorted texts merge", index_new({S("a"), S("b"), S("c")}), index_new({S("b"), S("c"), S("d")}),
                    {S("b"), S("c")}},
                   {"empty other", index_from_int64_vec({1, 2}), index_new({}), {}},
                   {"empty self", index_new({}), index_new({S("a")}), {}},
                   {"NaN", index_new({F(1.0), F(kNaN)}), index_new({F(kNaN)}), {F(kNaN)}},
                   {"int kept against float", index_new({I(1), I(2)}), index_new({F(2.0)}), {I(2)}},
                   {"unsorted datetimes", index_from_datetime_ns({t2, t1, t2}), index_from_datetime_ns({t1, t2}),
                    {DT(t2), DT(t1)}},
                   {"mixed labels", index_new({S("a"), I(1), S("a"), N()}), index_new({N(), F(1.0)}), {I(1), N()}},
               });
  const Index merged = index_intersection(index_from_unit_range(0, 10), *range_index_storage_index(0, 2, 6));
  EXPECT_TRUE(typed_source(merged));
  EXPECT_EQ(texts_of(merged), debug_texts({I(0), I(2), I(4), I(6), I(8)}));
}

TEST(IndexDifference, DistinctLabelsOfSelfMissingFromOther) {
  expect_cases(index_difference,
               {
                   {"ints", index_from_int64_vec({3, 1, 2, 1}), index_from_int64_vec({2}), {I(3), I(1)}},
                   {"repeats removed against empty", index_from_int64_vec({2, 1, 2}), index_new({}), {I(2), I(1)}},
                   {"texts", index_new({S("a"), S("b"), S("a"), S("c")}), index_new({S("c")}), {S("a"), S("b")}},
                   {"mixed against float", index_new({I(1), S("a"), F(1.5)}), index_new({F(1.0)}), {S("a"), F(1.5)}},
                   {"strictly increasing ints", index_from_int64_vec({1, 3, 5, 7}), index_from_int64_vec({3, 4, 5}),
                    {I(1), I(7)}},
                   {"sorted texts merge keeps the tail", index_new({S("a"), S("b"), S("c")}), index_new({S("b")}),
                    {S("a"), S("c")}},
                   {"datetimes", index_from_datetime_ns({t2, t1, t2}), index_from_datetime_ns({t1}), {DT(t2)}},
               });
}

TEST(IndexDifference, WithItselfKeepsSelfMetadata) {
  const Index dates = named(index_with_tz(index_from_datetime_ns({t1, t2}), "Asia/Tokyo"), "x");
  const Index empty = index_difference(dates, dates);
  EXPECT_EQ(index_len(empty), 0u);
  EXPECT_EQ(empty.name()->text, "x");
  EXPECT_EQ(empty.tz(), std::optional<std::string>("Asia/Tokyo"));
  EXPECT_EQ(index_dtype_name(empty), "datetime64[ns]");

  const Index d = index_difference(named(index_new({S("a"), S("b")}), "x"), named(index_new({S("b")}), "y"));
  ASSERT_TRUE(d.name().has_value());
  EXPECT_EQ(d.name()->text, "x");
  EXPECT_FALSE(index_intersection(named(index_new({S("a")}), "x"), named(index_new({S("a")}), "y")).name());
}

TEST(IndexSymmetricDifference, SelfOnlyThenOtherOnly) {
  expect_cases(index_symmetric_difference,
               {
                   {"ints", index_from_int64_vec({1, 2, 3}), index_from_int64_vec({3, 4}), {I(1), I(2), I(4)}},
                   {"repeats on both sides", index_from_int64_vec({2, 1, 2}), index_from_int64_vec({3, 3}),
                    {I(2), I(1), I(3)}},
                   {"texts", index_new({S("a"), S("b")}), index_new({S("b"), S("c"), S("c")}), {S("a"), S("c")}},
                   {"mixed labels", index_new({I(1), S("a"), S("a")}), index_new({F(1.0), S("b"), S("b")}),
                    {S("a"), S("b")}},
                   {"durations", index_from_timedelta_ns({1, 2}), index_from_timedelta_ns({2, 3, 3}), {TD(1), TD(3)}},
               });
  const Index self = named(index_new({S("a"), S("b")}), "n");
  const Index none = index_symmetric_difference(self, self);
  EXPECT_EQ(index_len(none), 0u);
  EXPECT_EQ(none.name()->text, "n");
}

// The bitset and the hash set must give the same answers: the same keys spread wide
// force hashing.
TEST(IndexSetOps, DenseAndHashedFiltersAgree) {
  const std::vector<std::int64_t> left = {5, -3, 5, 9, 0, 9, 2, -3};
  const std::vector<std::int64_t> right = {9, 2, 2, 7};
  const std::int64_t spread = 1'000'000'000'000;
  const auto wide = [&](std::vector<std::int64_t> v) {
    for (std::int64_t& x : v) x *= spread;
    return v;
  };
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    const std::vector<std::int64_t> dense = int64_filter_distinct(left, right, keep);
    EXPECT_EQ(dense, keep ? std::vector<std::int64_t>({9, 2}) : std::vector<std::int64_t>({5, -3, 0}));
    EXPECT_EQ(int64_filter_distinct(wide(left), wide(right), keep), wide(dense));
    // Values outside the other side's range are never members.
    EXPECT_EQ(int64_filter_distinct(std::vector<std::int64_t>{100, -100}, right, keep),
              keep ? std::vector<std::int64_t>{} : std::vector<std::int64_t>({100, -100}));
  }
  EXPECT_TRUE(int64_filter_distinct(left, {}, true).empty());
  EXPECT_EQ(int64_filter_distinct(left, {}, false), (std::vector<std::int64_t>{5, -3, 9, 0, 2}));
}

TEST(IndexSetOps, MergesNeedStrictlyIncreasingInputs) {
  const Index up = index_from_int64_vec({1, 3, 5});
  const Index repeats = index_from_int64_vec({1, 1, 3});
  EXPECT_EQ(sorted_int64_merge(up, index_from_unit_range(3, 3), false), (std::vector<std::int64_t>{3, 5}));
  EXPECT_FALSE(sorted_int64_merge(up, repeats, false).has_value());
  EXPECT_FALSE(sorted_int64_merge(index_new({S("a")}), up, false).has_value());
  const std::optional<LabelVec> texts =
      sorted_label_merge(index_new({S("a"), S("c")}), index_new({S("b"), S("c")}), true);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(debug_texts(*texts), debug_texts({S("a")}));
  EXPECT_FALSE(sorted_label_merge(index_new({S("b"), S("a")}), up, false).has_value());
}

TEST(IndexSetOps, LabelRunNanoseconds) {
  EXPECT_EQ(label_run_ns_values(std::vector<IndexLabel>{DT(kNaT), DT(3)}, true), (std::vector<std::int64_t>{kNaT, 3}));
  EXPECT_FALSE(label_run_ns_values(std::vector<IndexLabel>{DT(1), N(NullKind::NaT)}, true).has_value());
  EXPECT_FALSE(label_run_ns_values(std::vector<IndexLabel>{DT(1)}, false).has_value());
  EXPECT_FALSE(label_run_ns_values(std::vector<IndexLabel>{}, true).has_value());
}

}  // namespace
}  // namespace qv::index::test::set_ops_test
