#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/interval_index.h"
#include "label_helpers.h"

namespace qv::index::test::interval_index_test {
namespace {

constexpr auto kL = IntervalClosed::Left;
constexpr auto kR = IntervalClosed::Right;
constexpr auto kB = IntervalClosed::Both;
constexpr auto kN = IntervalClosed::Neither;

IntervalValue iv(double l, double r, IntervalClosed c = kR) { return IntervalValue{l, r, c, IntervalSubtype::Float64}; }

IntervalIndex record(std::vector<IntervalValue> intervals) { return IntervalIndex{std::move(intervals), std::nullopt, kR}; }

TEST(IntervalIndex, ContainsHonoursEachClosedSide) {
  const IntervalIndex r = record({iv(0, 1, kL), iv(0, 1, kR), iv(0, 1, kB), iv(0, 1, kN), iv(kNaN, kNaN)});
  EXPECT_EQ(interval_index_contains(r, 0.0), (std::vector<std::uint8_t>{1, 0, 1, 0, 0}));
  EXPECT_EQ(interval_index_contains(r, 1.0), (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
  EXPECT_EQ(interval_index_contains(r, 0.5), (std::vector<std::uint8_t>{1, 1, 1, 1, 0}));
  EXPECT_EQ(interval_index_contains(r, kNaN), (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(interval_index_contains(record({iv(-kInf, kInf, kB)}), kInf), (std::vector<std::uint8_t>{1}));
}

TEST(IntervalIndex, LocateAndGetIndexer) {
  const IntervalIndex r = record({iv(0, 1, kB), iv(1, 2, kB), iv(5, 6)});
  EXPECT_EQ(interval_index_locate_point(r, 0.5), 0u);
  EXPECT_EQ(interval_index_locate_point(r, 5.5), 2u);
  const auto error_of = [&](double point) {
    try {
      interval_index_locate_point(r, point);
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
      return e.text();
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(error_of(1.0), "point 1 overlaps multiple intervals");
  EXPECT_EQ(error_of(3.5), "point 3.5 not found in IntervalIndex");
  EXPECT_EQ(error_of(kNaN), "point NaN not found in IntervalIndex");
  EXPECT_EQ(error_of(-kInf), "point -inf not found in IntervalIndex");
  const std::vector<double> points = {0.5, 1.0, 3.5, kNaN, 6.0, 5.0};
  EXPECT_EQ(interval_index_get_indexer(r, points), (std::vector<std::int64_t>{0, -1, -1, -1, 2, -1}));
  EXPECT_EQ(interval_index_get_indexer(record({}), points), std::vector<std::int64_t>(6, -1));
}

TEST(IntervalIndex, OverlapRules) {
  struct Case {
    IntervalValue a;
    IntervalValue b;
    bool overlaps;
  };
  const std::vector<Case> cases = {
      {iv(0, 1, kB), iv(1, 2, kB), true},   {iv(0, 1, kR), iv(1, 2, kR), false},
      {iv(0, 1, kL), iv(1, 2, kL), false},  {iv(0, 1, kR), iv(1, 2, kL), true},
      {iv(1, 2, kL), iv(0, 1, kR), true},   {iv(0, 3), iv(1, 2), true},
      {iv(0, 1), iv(2, 3), false},          {iv(kNaN, kNaN), iv(0, 1), true},
      {iv(0, 1), iv(kNaN, kNaN), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interval_index_overlaps(record({c.a}), c.b), (std::vector<std::uint8_t>{c.overlaps}))
        << c.a.left << "," << c.a.right << " / " << c.b.left << "," << c.b.right;
    EXPECT_EQ(interval_index_is_overlapping(record({c.a, c.b})), c.overlaps);
  }
}

TEST(IntervalIndex, OrderAndUniqueness) {
  struct Case {
    const char* what;
    std::vector<IntervalValue> intervals;
    bool increasing;
    bool decreasing;
    bool non_overlapping_monotonic;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true, true, true, true},
      {"one", {iv(0, 1)}, true, true, true, true},
      {"increasing", {iv(0, 1), iv(0, 2), iv(1, 2)}, true, false, false, true},
      {"touching", {iv(0, 1), iv(1, 2), iv(2, 3)}, true, false, true, true},
      {"decreasing", {iv(2, 3), iv(1, 2), iv(0, 1)}, false, true, true, true},
      {"missing last", {iv(0, 1), iv(1, 2), iv(kNaN, kNaN)}, true, false, false, true},
      {"missing first", {iv(kNaN, kNaN), iv(1, 2), iv(0, 1)}, false, true, false, true},
      {"unordered", {iv(1, 2), iv(0, 1), iv(3, 4)}, false, false, false, true},
      {"closed sides differ", {iv(0, 1, kR), iv(0, 1, kB)}, true, true, false, true},
      {"same twice", {iv(0, 1), iv(-0.0, 1)}, true, true, false, false},
      {"two missing", {iv(kNaN, kNaN), iv(kNaN, kNaN)}, true, true, false, false},
  };
  for (const Case& c : cases) {
    const IntervalIndex r = record(c.intervals);
    EXPECT_EQ(interval_index_is_monotonic_increasing(r), c.increasing) << c.what;
    EXPECT_EQ(interval_index_is_monotonic_decreasing(r), c.decreasing) << c.what;
    EXPECT_EQ(interval_index_is_non_overlapping_monotonic(r), c.non_overlapping_monotonic) << c.what;
    EXPECT_EQ(interval_index_is_unique(r), c.unique) << c.what;
  }
  EXPECT_FALSE(interval_index_is_overlapping(record({})));
  EXPECT_FALSE(interval_index_is_overlapping(record({iv(0, 1)})));
}

TEST(IntervalIndex, ToIndexGivesDisplayTexts) {
  IntervalIndex r = record({iv(0, 1, kL), IntervalValue{1, 2, kB, IntervalSubtype::Int64}});
  const Index unnamed = interval_index_to_index(r);
  EXPECT_EQ(texts_of(unnamed), (std::vector<std::string>{"Utf8(\"[0.0, 1.0)\")", "Utf8(\"[1, 2]\")"}));
  EXPECT_FALSE(unnamed.name());
  r.name = label_name_from_str("bins");
  EXPECT_EQ(interval_index_to_index(r).name()->text, "bins");
}

}  // namespace
}  // namespace qv::index::test::interval_index_test
