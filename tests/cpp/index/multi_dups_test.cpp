#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "index/multi_dups.h"
#include "index/multi_keys.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_dups_test {
namespace {

using Mask = DuplicateMask;
using Shown = std::vector<std::string>;

MultiIndex repeats() {
  return named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}, {S("b"), I(2)}}), {"x", "y"});
}

// The mask a plain row-by-row comparison gives.
Mask reference_mask(const MultiIndex& mi, DuplicateKeep keep) {
  const std::uint64_t h = multiindex_height(mi);
  const auto same = [&](std::uint64_t a, std::uint64_t b) {
    for (const LabelVec& level : mi.levels) {
      if (!types::label_eq(level[a], level[b])) return false;
    }
    return true;
  };
  Mask mask(h, 0);
  for (std::uint64_t r = 0; r < h; ++r) {
    for (std::uint64_t o = 0; o < h; ++o) {
      if (o == r || !same(r, o)) continue;
      if (keep == DuplicateKeep::Neither || (keep == DuplicateKeep::First && o < r) ||
          (keep == DuplicateKeep::Last && o > r))
        mask[r] = 1;
    }
  }
  return mask;
}

TEST(MultiIndexDups, MasksAndDroppedRows) {
  const MultiIndex mi = repeats();
  struct Case {
    DuplicateKeep keep;
    Mask mask;
    Shown kept;
  };
  const std::vector<Case> cases = {
      {DuplicateKeep::First, {0, 0, 1, 0, 1}, {"(a, 1)", "(b, 2)", "(c, 3)"}},
      {DuplicateKeep::Last, {1, 1, 0, 0, 0}, {"(a, 1)", "(c, 3)", "(b, 2)"}},
      {DuplicateKeep::Neither, {1, 1, 1, 0, 1}, {"(c, 3)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(multiindex_duplicated(mi, c.keep), c.mask);
    const MultiIndex kept = multiindex_drop_duplicates(mi, c.keep);
    EXPECT_EQ(shown(kept), c.kept);
    EXPECT_EQ(name_texts(kept), (std::vector<std::string>{"x", "y"}));
  }
  EXPECT_EQ(shown(multiindex_unique(mi)), cases[0].kept);
  EXPECT_EQ(multiindex_nunique(mi), 3u);
}

TEST(MultiIndexDups, MissingLabelsAreOrdinaryValues) {
  const MultiIndex mi = rows({{S("a"), F(kNaN)}, {S("a"), F(kNaN)}});
  EXPECT_EQ(multiindex_nunique(mi), 1u);
  EXPECT_EQ(multiindex_factorize(mi).first, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(multiindex_duplicated(mi, DuplicateKeep::First), (Mask{0, 1}));
}

TEST(MultiIndexDups, Factorize) {
  const auto [codes, uniques] = multiindex_factorize(repeats());
  EXPECT_EQ(codes, (std::vector<std::int64_t>{0, 1, 0, 2, 1}));
  EXPECT_EQ(shown(uniques), (Shown{"(a, 1)", "(b, 2)", "(c, 3)"}));
  EXPECT_EQ(name_texts(uniques), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(uniques.aux_flag);
}

TEST(MultiIndexDups, EmptyRecords) {
  const MultiIndex no_rows = named(multiindex_from_arrays({{}, {}}), {"x", "y"});
  EXPECT_TRUE(multiindex_duplicated(no_rows, DuplicateKeep::First).empty());
  EXPECT_EQ(multiindex_nunique(no_rows), 0u);
  const auto [codes, uniques] = multiindex_factorize(no_rows);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(uniques.levels.size(), 2u);
  EXPECT_EQ(multiindex_drop_duplicates(no_rows, DuplicateKeep::Last).levels.size(), 2u);
  EXPECT_TRUE(multiindex_duplicated(multiindex_from_tuples({}), DuplicateKeep::Neither).empty());
  EXPECT_EQ(multiindex_nunique(multiindex_from_tuples({})), 0u);
}

// Pair table, row keys and row tuples all give the row-by-row masks.
TEST(MultiIndexDups, SchemesAgreeWithRowByRowComparison) {
  std::mt19937_64 rng(7);
  std::vector<RowTuple> pair_rows, triple_rows, wide_rows;
  for (int r = 0; r < 200; ++r) {
    pair_rows.push_back({I(static_cast<std::int64_t>(rng() % 40)), S(std::to_string(rng() % 30))});
    triple_rows.push_back({I(static_cast<std::int64_t>(rng() % 4)), S(std::to_string(rng() % 3)), B(rng() % 2 == 0)});
  }
  for (int r = 0; r < 700; ++r) {
    RowTuple row;
    // Seven levels of ~700 distinct values each: row keys pass 64 bits.
    for (int i = 0; i < 7; ++i) row.push_back(I(r % 650 + i));
    wide_rows.push_back(std::move(row));
  }
  const MultiIndex pair = rows(pair_rows);
  const MultiIndex triple = rows(triple_rows);
  const MultiIndex wide = rows(wide_rows);
  ASSERT_TRUE(multiindex_pair_code_table(pair).has_value());
  ASSERT_TRUE(multiindex_row_keys(triple.levels).has_value());
  ASSERT_FALSE(multiindex_row_keys(wide.levels).has_value());
  for (const MultiIndex* mi : {&pair, &triple, &wide}) {
    for (const DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither}) {
      const Mask expected = reference_mask(*mi, keep);
      EXPECT_EQ(multiindex_duplicated(*mi, keep), expected);
      std::uint64_t kept = 0;
      for (const std::uint8_t m : expected) kept += m == 0 ? 1 : 0;
      EXPECT_EQ(multiindex_height(multiindex_drop_duplicates(*mi, keep)), kept);
    }
    const Mask first = reference_mask(*mi, DuplicateKeep::First);
    std::uint64_t distinct = 0;
    for (const std::uint8_t m : first) distinct += m == 0 ? 1 : 0;
    EXPECT_EQ(multiindex_nunique(*mi), distinct);
    EXPECT_EQ(multiindex_height(multiindex_factorize(*mi).second), distinct);
  }
}

TEST(MultiIndexDrop, RemovesEveryEqualRow) {
  MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}}), {"x", "y"});
  mi.aux_flag = true;
  const std::vector<RowTuple> a1 = {{S("a"), I(1)}};
  const MultiIndex out = multiindex_drop(mi, a1);
  EXPECT_EQ(shown(out), (Shown{"(b, 2)", "(c, 3)"}));
  EXPECT_EQ(name_texts(out), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(out.aux_flag);

  const std::vector<RowTuple> twice = {{S("a"), I(1)}, {S("a"), F(1.0)}, {S("c"), I(3)}};
  EXPECT_EQ(shown(multiindex_drop(mi, twice)), (Shown{"(b, 2)"}));
  EXPECT_EQ(shown(multiindex_drop(mi, {})), shown(mi));

  struct Bad {
    std::vector<RowTuple> tuples;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {{{S("a"), I(1)}, {S("z"), I(9)}}, "invalid argument: tuple key not found: [Utf8(\"z\"), Int64(9)]"},
      // Shapes are checked before any row is looked for.
      {{{S("z"), I(9)}, {S("a")}}, "invalid argument: wrong tuple arity: expected 2, got 1"},
      {{{}}, "invalid argument: MultiIndex key must contain at least one level"},
  };
  for (const Bad& b : bad) EXPECT_STREQ(engine_error([&] { multiindex_drop(mi, b.tuples); }).what(), b.message);
}

TEST(MultiIndexCompare, Identical) {
  const MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}}), {"x", "y"});
  EXPECT_TRUE(multiindex_identical(mi, multiindex_clone(mi)));
  EXPECT_FALSE(multiindex_identical(mi, named(mi, {"w", "y"})));
  EXPECT_FALSE(multiindex_identical(mi, named(mi, {"x", ""})));
  const MultiIndex floats = named(rows({{S("a"), F(1.0)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}}), {"x", "y"});
  EXPECT_TRUE(multiindex_identical(mi, floats));
  EXPECT_FALSE(multiindex_identical(mi, named(rows({{S("a"), I(1)}}), {"x", "y"})));
  EXPECT_TRUE(multiindex_identical(multiindex_from_tuples({}), multiindex_from_tuples({})));
}

TEST(MultiIndexCompare, EqualLevels) {
  const MultiIndex mi = rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}});
  EXPECT_TRUE(multiindex_equal_levels(mi, rows({{S("c"), I(3)}, {S("a"), I(1)}, {S("b"), I(2)}, {S("b"), F(kNaN)}})));
  EXPECT_FALSE(multiindex_equal_levels(mi, rows({{S("a"), I(1), I(0)}})));
  EXPECT_FALSE(multiindex_equal_levels(mi, rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("c"), I(4)}})));
  EXPECT_TRUE(multiindex_equal_levels(multiindex_from_tuples({}), multiindex_from_tuples({})));
  EXPECT_TRUE(multiindex_equal_levels(multiindex_from_arrays({{B(true), I(1), F(0.5)}}),
                                      multiindex_from_arrays({{F(0.5), I(1), B(true)}})));
}

}  // namespace
}  // namespace qv::index::test::multi_dups_test
