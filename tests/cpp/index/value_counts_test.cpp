#include "index/value_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "index/index_build.h"
#include "label_helpers.h"

namespace qv::index::test::value_counts_test {
namespace {

using types::Scalar;

// (label debug text, count) per group.
std::vector<std::pair<std::string, std::uint64_t>> groups_of(const LabelCounts& counts) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const LabelCount& g : counts.groups) out.emplace_back(types::index_label_debug_fmt(g.label), g.count);
  return out;
}

std::vector<std::pair<std::string, std::uint64_t>> expect(std::vector<std::pair<IndexLabel, std::uint64_t>> groups) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (auto& [label, count] : groups) out.emplace_back(types::index_label_debug_fmt(label), count);
  return out;
}

TEST(IndexValueCounts, SortOrdersGroupsByCountKeepingFirstSeenTies) {
  const Index labels = index_new({S("b"), S("a"), S("a"), S("b"), S("c")});
  struct Case {
    bool sort;
    bool ascending;
    std::vector<std::pair<IndexLabel, std::uint64_t>> expected;
  };
  const std::vector<Case> cases = {
      {true, false, {{S("b"), 2}, {S("a"), 2}, {S("c"), 1}}},
      {true, true, {{S("c"), 1}, {S("b"), 2}, {S("a"), 2}}},
      {false, false, {{S("b"), 2}, {S("a"), 2}, {S("c"), 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sort " << c.sort << " ascending " << c.ascending);
    EXPECT_EQ(groups_of(index_label_counts(labels, c.sort, c.ascending, true)), expect(c.expected));
  }
  const Index ints = index_from_int64_vec({7, 4, 4, 7, 9, 9, 9});
  EXPECT_EQ(groups_of(index_label_counts(ints, true, false, false)), expect({{I(9), 3}, {I(7), 2}, {I(4), 2}}));
  EXPECT_EQ(groups_of(index_label_counts(ints, true, true, false)), expect({{I(7), 2}, {I(4), 2}, {I(9), 3}}));
}

TEST(IndexValueCounts, MissingLabelsAndDropna) {
  struct Case {
    const char* what;
    Index index;
    bool dropna;
    std::vector<std::pair<IndexLabel, std::uint64_t>> expected;
    std::uint64_t total;
  };
  const std::vector<Case> cases = {
      {"empty", index_new({}), true, {}, 0},
      {"floats dropna", index_new({F(kNaN), F(1.0), F(kNaN)}), true, {{F(1.0), 1}}, 1},
      {"floats keep NaN", index_new({F(kNaN), F(1.0), F(kNaN)}), false, {{F(kNaN), 2}, {F(1.0), 1}}, 3},
      {"all missing", index_new({F(kNaN), N()}), true, {}, 0},
      {"int 1 and float 1.0 are one group", index_new({I(1), F(1.0)}), true, {{I(1), 2}}, 2},
      {"datetimes with NaT dropna", index_from_datetime_ns({5, kNaT, 5, 6}), true, {{DT(5), 2}, {DT(6), 1}}, 3},
      {"datetimes with NaT kept", index_from_datetime_ns({kNaT, 5, kNaT}), false, {{DT(kNaT), 2}, {DT(5), 1}}, 3},
      {"null kinds differ", index_new({N(NullKind::NaN), N(NullKind::NaT)}), false,
       {{N(NullKind::NaN), 1}, {N(NullKind::NaT), 1}}, 2},
      {"null kinds dropped", index_new({N(NullKind::NaN), N(NullKind::NaT)}), true, {}, 0},
      {"equal texts ignore dropna", index_new({S("x"), S("x")}), true, {{S("x"), 2}}, 2},
      {"NaT-free durations", index_from_timedelta_ns({3, 3, 1}), true, {{TD(3), 2}, {TD(1), 1}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LabelCounts counts = index_label_counts(c.index, false, false, c.dropna);
    EXPECT_EQ(groups_of(counts), expect(c.expected));
    EXPECT_EQ(counts.total, c.total);
  }
}

TEST(IndexValueCounts, PairsCarryCountsOrProportions) {
  const Index floats = index_new({F(1.0), F(kNaN), F(1.0), F(2.0)});
  const auto shares = index_value_counts(floats, true, true, false, true);
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(types::index_label_debug_fmt(shares[0].first), types::index_label_debug_fmt(F(1.0)));
  EXPECT_TRUE(shares[0].second.is(types::ScalarTag::Float64));
  EXPECT_DOUBLE_EQ(shares[0].second.as_f64(), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(shares[1].second.as_f64(), 1.0 / 3.0);

  const auto counts = index_value_counts(floats, false, false, false, false);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_TRUE(counts[1].second.is(types::ScalarTag::Int64));
  EXPECT_EQ(counts[1].second.as_int64(), 1);

  const auto only_nan = index_value_counts(index_new({F(kNaN), F(1.0), F(kNaN)}), true, false, false, true);
  ASSERT_EQ(only_nan.size(), 1u);
  EXPECT_DOUBLE_EQ(only_nan[0].second.as_f64(), 1.0);

  EXPECT_TRUE(index_value_counts(index_new({}), true, true, false, true).empty());
  EXPECT_TRUE(index_value_counts(index_new({}), false, true, false, true).empty());
}

// Direct counting over dense keys and hashing over spread keys give the same groups.
TEST(IndexValueCounts, DenseAndHashedIntegerCountsAgree) {
  const std::vector<std::int64_t> keys = {3, -2, 3, 8, -2, 3};
  const std::int64_t spread = 1'000'000'000'000;
  std::vector<std::int64_t> wide = keys;
  for (std::int64_t& k : wide) k *= spread;
  EXPECT_EQ(groups_of(int64_value_counts(keys, false, false)), expect({{I(3), 3}, {I(-2), 2}, {I(8), 1}}));
  EXPECT_EQ(groups_of(int64_value_counts(wide, false, false)),
            expect({{I(3 * spread), 3}, {I(-2 * spread), 2}, {I(8 * spread), 1}}));
  EXPECT_EQ(groups_of(index_label_counts(*range_index_storage_index(10, -5, 3), false, false, true)),
            expect({{I(10), 1}, {I(5), 1}, {I(0), 1}}));
}

}  // namespace
}  // namespace qv::index::test::value_counts_test
