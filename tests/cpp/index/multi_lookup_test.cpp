#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/multi_lookup.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_lookup_test {
namespace {

using Rows = std::vector<std::uint64_t>;
using Bounds = std::pair<std::uint64_t, std::uint64_t>;

MultiIndex grid() { return rows({{S("a"), I(1)}, {S("a"), I(2)}, {S("b"), I(1)}, {S("b"), I(2)}}); }

TEST(MultiIndexLookup, GetLocByPrefix) {
  const MultiIndex mi = grid();
  const LabelVec a = {S("a")}, b1 = {S("b"), I(1)}, b1f = {S("b"), F(1.0)};
  EXPECT_EQ(multiindex_get_loc(mi, a), (Rows{0, 1}));
  EXPECT_EQ(multiindex_get_loc(mi, b1), (Rows{2}));
  EXPECT_EQ(multiindex_get_loc(mi, b1f), (Rows{2}));

  const MultiIndex nan = rows({{F(kNaN), I(1)}, {S("a"), I(1)}, {F(kNaN), I(2)}});
  const LabelVec nan_key = {N(NullKind::NaN)}, nan_float = {F(kNaN)};
  EXPECT_EQ(multiindex_get_loc(nan, nan_float), (Rows{0, 2}));

  struct Bad {
    LabelVec key;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {{S("z")}, "invalid argument: tuple key not found: [Utf8(\"z\")]"},
      {{S("a"), I(1), I(9)}, "invalid argument: wrong tuple arity: expected 1..2, got 3"},
      {{}, "invalid argument: MultiIndex key must contain at least one level"},
      {{S("a"), I(3)}, "invalid argument: tuple key not found: [Utf8(\"a\"), Int64(3)]"},
  };
  for (const Bad& c : bad) EXPECT_STREQ(engine_error([&] { multiindex_get_loc(mi, c.key); }).what(), c.message);
  // A Null(NaN) key is not a Float64 NaN label.
  EXPECT_NE(engine_error([&] { multiindex_get_loc(nan, nan_key); }).text().find("tuple key not found"),
            std::string::npos);
}

TEST(MultiIndexLookup, GetLocAtLevel) {
  const MultiIndex mi = grid();
  const LabelVec one = {I(1)}, two = {I(1), I(2)}, seven = {I(7)};
  EXPECT_EQ(multiindex_get_loc(mi, one, 1), (Rows{0, 2}));
  EXPECT_STREQ(engine_error([&] { multiindex_get_loc(mi, two, 1); }).what(),
               "invalid argument: level lookup expects exactly one label, got 2");
  // The level bound is checked before the key length.
  const IndexEngineError oob = engine_error([&] { multiindex_get_loc(mi, two, 2); });
  EXPECT_EQ(oob.kind(), IndexEngineError::Kind::OutOfBounds);
  EXPECT_EQ(oob.position(), 2u);
  EXPECT_EQ(oob.length(), 2u);
  EXPECT_STREQ(engine_error([&] { multiindex_get_loc(mi, seven, 1); }).what(),
               "invalid argument: level key not found at level 1: Int64(7)");
}

TEST(MultiIndexLookup, GetLocsAndExact) {
  const MultiIndex mi = grid();
  EXPECT_TRUE(multiindex_get_locs(mi, {}).empty());
  const LabelVec b = {S("b")}, b2 = {S("b"), I(2)};
  EXPECT_EQ(multiindex_get_locs(mi, b), (Rows{2, 3}));
  EXPECT_EQ(multiindex_get_loc_exact(mi, b2), (Rows{3}));
  EXPECT_STREQ(engine_error([&] { multiindex_get_loc_exact(mi, b); }).what(),
               "invalid argument: wrong tuple arity: expected 2, got 1");
  EXPECT_STREQ(engine_error([&] { multiindex_get_loc_exact(mi, {}); }).what(),
               "invalid argument: MultiIndex key must contain at least one level");
  const LabelVec z9 = {S("z"), I(9)};
  EXPECT_STREQ(engine_error([&] { multiindex_get_loc_exact(mi, z9); }).what(),
               "invalid argument: tuple key not found: [Utf8(\"z\"), Int64(9)]");
}

TEST(MultiIndexLookup, SliceLocs) {
  const MultiIndex mi = grid();
  const LabelVec a2 = {S("a"), I(2)}, b1 = {S("b"), I(1)}, b = {S("b")}, z = {S("z")}, a = {S("a")},
                 a1 = {S("a"), I(1)};
  struct Case {
    std::optional<TupleKey> start;
    std::optional<TupleKey> end;
    Bounds bounds;
  };
  const std::vector<Case> cases = {
      {a2, b1, {1, 3}},
      {b, b, {2, 4}},
      {std::nullopt, std::nullopt, {0, 4}},
      {z, a, {4, 4}},
      {b, a1, {2, 2}},  // the end scan stops at row 0 and is raised to the start
      {std::nullopt, a, {0, 2}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(multiindex_slice_locs(mi, cases[k].start, cases[k].end), cases[k].bounds) << k;

  const MultiIndex none = multiindex_from_tuples({});
  EXPECT_EQ(multiindex_slice_locs(none, std::nullopt, std::nullopt), (Bounds{0, 0}));
  // start is validated fully before end.
  const LabelVec long_key = {S("a"), I(1), I(1)};
  EXPECT_STREQ(engine_error([&] { multiindex_slice_locs(mi, TupleKey{}, long_key); }).what(),
               "invalid argument: MultiIndex key must contain at least one level");
  EXPECT_STREQ(engine_error([&] { multiindex_slice_locs(mi, a, long_key); }).what(),
               "invalid argument: wrong tuple arity: expected 1..2, got 3");
}

TEST(MultiIndexLookup, SliceBoundAndTruncate) {
  MultiIndex mi = named(grid(), {"x", "y"});
  mi.aux_flag = true;
  const LabelVec a = {S("a")};
  EXPECT_EQ(multiindex_get_slice_bound(mi, a, "left"), 0u);
  EXPECT_EQ(multiindex_get_slice_bound(mi, a, "right"), 2u);
  EXPECT_STREQ(engine_error([&] { multiindex_get_slice_bound(mi, a, "middle"); }).what(),
               "invalid argument: get_slice_bound: side must be 'left' or 'right', got middle");
  // The side is checked before the key.
  EXPECT_STREQ(engine_error([&] { multiindex_get_slice_bound(mi, {}, "Left"); }).what(),
               "invalid argument: get_slice_bound: side must be 'left' or 'right', got Left");

  const LabelVec a2 = {S("a"), I(2)}, b1 = {S("b"), I(1)};
  const MultiIndex cut = multiindex_truncate(mi, a2, b1);
  EXPECT_EQ(shown(cut), (std::vector<std::string>{"(a, 2)", "(b, 1)"}));
  EXPECT_EQ(name_texts(cut), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(cut.aux_flag);
}

TEST(MultiIndexLookup, GetLocLevelDropsMatchedLevels) {
  const MultiIndex mi = named(grid(), {"x", "y"});
  const LabelVec a = {S("a")}, a2 = {S("a"), I(2)};
  const auto [rows_a, rest_a] = multiindex_get_loc_level(mi, a);
  EXPECT_EQ(rows_a, (Rows{0, 1}));
  ASSERT_TRUE(rest_a.has_value() && rest_a->is_flat());
  EXPECT_EQ(texts_of(rest_a->flat()), (std::vector<std::string>{"Int64(1)", "Int64(2)"}));
  EXPECT_EQ(rest_a->flat().name()->text, "y");

  const auto [rows_a2, rest_a2] = multiindex_get_loc_level(mi, a2);
  EXPECT_EQ(rows_a2, (Rows{1}));
  EXPECT_FALSE(rest_a2.has_value());

  const MultiIndex three = named(rows({{S("a"), I(1), B(true)}, {S("b"), I(1), B(false)}, {S("a"), I(2), B(false)}}),
                                 {"x", "y", "z"});
  const auto [rows3, rest3] = multiindex_get_loc_level(three, a);
  EXPECT_EQ(rows3, (Rows{0, 2}));
  ASSERT_TRUE(rest3.has_value() && !rest3->is_flat());
  EXPECT_EQ(shown(rest3->multi()), (std::vector<std::string>{"(1, True)", "(2, False)"}));
  EXPECT_EQ(name_texts(rest3->multi()), (std::vector<std::string>{"y", "z"}));
}

TEST(MultiIndexLookup, Searchsorted) {
  const MultiIndex mi = grid();
  const MultiIndex values = rows({{S("a"), I(2)}, {S("a"), I(9)}, {S("c"), I(0)}});
  EXPECT_EQ(multiindex_searchsorted(mi, values, "left"), (Rows{1, 2, 4}));
  EXPECT_EQ(multiindex_searchsorted(mi, values, "right"), (Rows{2, 2, 4}));
  const MultiIndex shorter = rows({{S("b")}});
  EXPECT_EQ(multiindex_searchsorted(mi, shorter, "left"), (Rows{2}));
  EXPECT_EQ(multiindex_searchsorted(mi, shorter, "right"), (Rows{2}));
  EXPECT_EQ(multiindex_searchsorted(multiindex_from_tuples({}), values, "left"), (Rows{0, 0, 0}));
  EXPECT_STREQ(engine_error([&] { multiindex_searchsorted(mi, values, "up"); }).what(),
               "invalid argument: searchsorted: side must be 'left' or 'right', got up");
}

}  // namespace
}  // namespace qv::index::test::multi_lookup_test
