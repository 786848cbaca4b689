#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "index/multi_sort.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_sort_test {
namespace {

using Perm = std::vector<std::uint64_t>;

TEST(MultiIndexSort, StableLexicographicOrder) {
  MultiIndex mi = named(rows({{S("b"), I(2)}, {S("a"), I(9)}, {S("b"), I(1)}, {S("a"), F(9.0)}}), {"x", "y"});
  mi.aux_flag = true;
  EXPECT_EQ(multiindex_sort_order(mi), (Perm{1, 3, 2, 0}));
  const auto [sorted, perm] = multiindex_sortlevel(mi);
  EXPECT_EQ(perm, (Perm{1, 3, 2, 0}));
  EXPECT_EQ(shown(sorted), (std::vector<std::string>{"(a, 9)", "(a, 9.0)", "(b, 1)", "(b, 2)"}));
  EXPECT_EQ(name_texts(sorted), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(sorted.aux_flag);
  EXPECT_EQ(shown(multiindex_sort_values(mi)), shown(sorted));
}

TEST(MultiIndexSort, EmptyRecords) {
  EXPECT_TRUE(multiindex_sort_order(multiindex_from_tuples({})).empty());
  const MultiIndex no_rows = multiindex_from_arrays({{}, {}});
  EXPECT_TRUE(multiindex_sort_order(no_rows).empty());
  const MultiIndex sorted = multiindex_sort_values(no_rows);
  EXPECT_EQ(sorted.levels.size(), 2u);
  EXPECT_EQ(multiindex_height(sorted), 0u);
}

TEST(MultiIndexSort, MissingLabelsTakeTheirLabelCmpPlace) {
  // NaN sorts after every number; equal NaN rows keep their order.
  const MultiIndex mi = rows({{F(kNaN), S("a")}, {I(3), S("a")}, {F(kNaN), S("a")}, {F(-1.0), S("a")}, {N(), S("a")}});
  EXPECT_EQ(multiindex_sort_order(mi), (Perm{3, 1, 0, 2, 4}));
}

// Rank keys and the direct comparison give the same permutation; the fallback runs
// when the product of distinct counts passes 64 bits.
TEST(MultiIndexSort, FallbackMatchesDirectComparison) {
  for (const int nlevels : {3, 7}) {
    std::mt19937_64 rng(nlevels);
    const int n = 2000;
    std::vector<LabelVec> arrays(nlevels);
    std::vector<std::vector<std::int64_t>> ints(nlevels, std::vector<std::int64_t>(n));
    for (int i = 0; i < nlevels; ++i) {
      // Wide levels (many distinct values) for seven levels: 2000^7 passes 2^64.
      const std::int64_t spread = nlevels == 7 ? 1000000 : 3;
      for (int r = 0; r < n; ++r) {
        ints[i][r] = static_cast<std::int64_t>(rng() % spread);
        arrays[i].push_back(I(ints[i][r]));
      }
    }
    Perm expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint64_t a, std::uint64_t b) {
      for (int i = 0; i < nlevels; ++i) {
        if (ints[i][a] != ints[i][b]) return ints[i][a] < ints[i][b];
      }
      return false;
    });
    EXPECT_EQ(multiindex_sort_order(multiindex_from_arrays(arrays)), expected) << nlevels;
  }
}

TEST(MultiIndexSort, Monotonicity) {
  struct Case {
    MultiIndex mi;
    bool increasing;
    bool decreasing;
  };
  const std::vector<Case> cases = {
      {rows({{S("a"), I(1)}, {S("a"), I(1)}, {S("a"), I(2)}, {S("b"), I(0)}}), true, false},
      {rows({{S("a"), I(2)}, {S("a"), I(1)}}), false, true},
      {rows({{S("a"), I(1)}, {S("a"), F(1.0)}}), true, true},
      {rows({{S("a"), I(2)}}), true, true},
      {multiindex_from_tuples({}), true, true},
      {rows({{S("a"), I(1)}, {S("b"), I(0)}, {S("a"), I(3)}}), false, false},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(multiindex_is_monotonic_increasing(cases[k].mi), cases[k].increasing) << k;
    EXPECT_EQ(multiindex_is_monotonic_decreasing(cases[k].mi), cases[k].decreasing) << k;
  }
}

}  // namespace
}  // namespace qv::index::test::multi_sort_test
