#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/multi_edit.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_edit_test {
namespace {

using Kind = IndexEngineError::Kind;

MultiIndex three_levels() {
  return named(rows({{S("a"), I(1), B(true)}, {S("b"), I(2), B(false)}}), {"x", "y", "z"});
}

TEST(MultiIndexLevels, Droplevel) {
  const MultiIndex two = named(rows({{S("a"), I(1)}, {S("b"), I(2)}}), {"x", "y"});
  const LevelsAfterDrop flat = multiindex_droplevel(two, 0);
  ASSERT_TRUE(flat.is_flat());
  EXPECT_EQ(texts_of(flat.flat()), (std::vector<std::string>{"Int64(1)", "Int64(2)"}));
  EXPECT_EQ(flat.flat().name()->text, "y");

  const LevelsAfterDrop multi = multiindex_droplevel(three_levels(), 1);
  ASSERT_FALSE(multi.is_flat());
  EXPECT_EQ(shown(multi.multi()), (std::vector<std::string>{"(a, True)", "(b, False)"}));
  EXPECT_EQ(name_texts(multi.multi()), (std::vector<std::string>{"x", "z"}));

  struct Bad {
    MultiIndex mi;
    std::uint64_t k;
    std::uint64_t length;
  };
  const std::vector<Bad> bad = {{two, 2, 2}, {rows({{I(1)}}), 0, 1}, {rows({{I(1)}}), 3, 1}};
  for (const Bad& b : bad) {
    const IndexEngineError e = engine_error([&] { multiindex_droplevel(b.mi, b.k); });
    EXPECT_EQ(e.kind(), Kind::OutOfBounds);
    EXPECT_EQ(e.position(), b.k);
    EXPECT_EQ(e.length(), b.length);
  }
}

TEST(MultiIndexLevels, ReorderAndSwap) {
  const MultiIndex mi = three_levels();
  const std::vector<std::uint64_t> order = {2, 0, 1};
  const MultiIndex moved = multiindex_reorder_levels(mi, order);
  EXPECT_EQ(shown(moved), (std::vector<std::string>{"(True, a, 1)", "(False, b, 2)"}));
  EXPECT_EQ(name_texts(moved), (std::vector<std::string>{"z", "x", "y"}));

  struct Bad {
    std::vector<std::uint64_t> order;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {{0, 0, 1}, "length mismatch: expected 3, got 3 (reorder_levels: duplicate level index 0)"},
      {{0, 1}, "length mismatch: expected 3, got 2 (reorder_levels: order length must match nlevels)"},
      {{0, 1, 3}, "position 3 out of bounds for length 3"},
      // The walk reports the first problem it meets.
      {{1, 1, 7}, "length mismatch: expected 3, got 3 (reorder_levels: duplicate level index 1)"},
  };
  for (const Bad& b : bad) EXPECT_STREQ(engine_error([&] { multiindex_reorder_levels(mi, b.order); }).what(), b.message);

  const MultiIndex swapped = multiindex_swaplevel(mi, 0, 2);
  EXPECT_EQ(shown(swapped), (std::vector<std::string>{"(True, 1, a)", "(False, 2, b)"}));
  EXPECT_EQ(name_texts(swapped), (std::vector<std::string>{"z", "y", "x"}));
  EXPECT_EQ(shown(multiindex_swaplevel(mi, 1, 1)), shown(mi));
  const IndexEngineError e = engine_error([&] { multiindex_swaplevel(rows({{I(1), I(2)}}), 0, 5); });
  EXPECT_EQ(e.position(), 5u);
  EXPECT_EQ(e.length(), 2u);
}

TEST(MultiIndexLevels, SetLevelsMapsSortedValues) {
  const MultiIndex mi =
      named(multiindex_from_arrays({{S("b"), F(kNaN), S("a"), S("b")}, {I(1), I(2), I(3), I(4)}}), {"x", ""});
  const MultiIndex out = multiindex_set_levels(mi, {{S("x"), S("y")}, {I(10), I(20), I(30), I(40), I(50)}});
  EXPECT_EQ(shown(out), (std::vector<std::string>{"(y, 10)", "(NaN, 20)", "(x, 30)", "(y, 40)"}));
  EXPECT_EQ(name_texts(out), (std::vector<std::string>{"x", ""}));
  EXPECT_FALSE(out.aux_flag);

  const IndexEngineError short_list =
      engine_error([&] { multiindex_set_levels(mi, {{S("x")}, {I(10), I(20), I(30), I(40)}}); });
  EXPECT_EQ(short_list.kind(), Kind::OutOfBounds);
  EXPECT_EQ(short_list.position(), 1u);
  EXPECT_EQ(short_list.length(), 1u);
  EXPECT_STREQ(engine_error([&] { multiindex_set_levels(mi, {{S("x")}}); }).what(),
               "length mismatch: expected 2, got 1 (set_levels level count mismatch)");
}

TEST(MultiIndexLevels, SetCodes) {
  const MultiIndex mi = multiindex_from_arrays({{S("b"), S("a"), S("c")}, {I(3), I(1), I(2)}});
  const std::vector<std::vector<std::int64_t>> codes = {{2, 2, 0}, {-1, 0, 1}};
  const MultiIndex out = multiindex_set_codes(mi, codes);
  EXPECT_EQ(debug_texts(out.levels[0]), (std::vector<std::string>{"Utf8(\"c\")", "Utf8(\"c\")", "Utf8(\"a\")"}));
  // -1 on a level without missing labels gives a Datetime64 NaT.
  EXPECT_EQ(debug_texts(out.levels[1]),
            (std::vector<std::string>{"Datetime64(-9223372036854775808)", "Int64(1)", "Int64(2)"}));

  // -1 reuses the level's first missing label, kind and payload kept.
  const MultiIndex with_nat = multiindex_from_arrays({{TD(5), TD(kNaT), N(NullKind::NaN)}});
  const std::vector<std::vector<std::int64_t>> minus = {{-1, 0, -1}};
  EXPECT_EQ(debug_texts(multiindex_set_codes(with_nat, minus).levels[0]),
            (std::vector<std::string>{"Timedelta64(-9223372036854775808)", "Timedelta64(5)",
                                      "Timedelta64(-9223372036854775808)"}));

  struct Bad {
    std::vector<std::vector<std::int64_t>> codes;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {{{0, 0, 0}}, "length mismatch: expected 2, got 1 (set_codes level count mismatch)"},
      {{{0, -2, 0}, {0, 0, 0}}, "invalid argument: negative code -2 at level 0"},
      {{{0, 0, 3}, {0, 0, 0}}, "position 3 out of bounds for length 3"},
      {{{0, 0, 0}, {0, 0}}, "length mismatch: expected 3, got 2 (set_codes level 1 length mismatch)"},
      // A bad code of level 0 is found before level 1's length is looked at.
      {{{0, -5, 0}, {0}}, "invalid argument: negative code -5 at level 0"},
  };
  for (const Bad& b : bad) EXPECT_STREQ(engine_error([&] { multiindex_set_codes(mi, b.codes); }).what(), b.message);
}

TEST(MultiIndexLevels, RemoveUnusedLevelsCopiesEveryField) {
  MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}}), {"x", "y"});
  mi.aux_flag = true;
  const MultiIndex out = multiindex_remove_unused_levels(mi);
  EXPECT_EQ(shown(out), shown(mi));
  EXPECT_EQ(name_texts(out), name_texts(mi));
  EXPECT_EQ(out.pair_codes, mi.pair_codes);
  EXPECT_TRUE(out.aux_flag);
}

TEST(MultiIndexRows, Insert) {
  const MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}}), {"x", "y"});
  EXPECT_EQ(shown(multiindex_insert(mi, 2, {S("c"), I(3)})), (std::vector<std::string>{"(a, 1)", "(b, 2)", "(c, 3)"}));
  const MultiIndex front = multiindex_insert(mi, 0, {S("z"), I(0)});
  EXPECT_EQ(shown(front), (std::vector<std::string>{"(z, 0)", "(a, 1)", "(b, 2)"}));
  EXPECT_EQ(name_texts(front), (std::vector<std::string>{"x", "y"}));

  const MultiIndex fresh = multiindex_insert(multiindex_from_tuples({}), 0, {S("a"), I(1), B(true)});
  EXPECT_EQ(fresh.levels.size(), 3u);
  EXPECT_EQ(shown(fresh), (std::vector<std::string>{"(a, 1, True)"}));

  EXPECT_STREQ(engine_error([&] { multiindex_insert(mi, 3, {S("c"), I(3)}); }).what(),
               "position 3 out of bounds for length 2");
  EXPECT_STREQ(engine_error([&] { multiindex_insert(multiindex_from_tuples({}), 1, {S("c")}); }).what(),
               "position 1 out of bounds for length 0");
  // Position is checked before arity.
  EXPECT_STREQ(engine_error([&] { multiindex_insert(mi, 9, {S("c")}); }).what(), "position 9 out of bounds for length 2");
  EXPECT_STREQ(engine_error([&] { multiindex_insert(mi, 0, {S("c"), I(3), I(4)}); }).what(),
               "length mismatch: expected 2, got 3 (insert tuple arity mismatch)");
}

TEST(MultiIndexRows, AppendKeepsSharedNames) {
  const MultiIndex a = named(rows({{S("a"), I(1)}}), {"a", "b"});
  const MultiIndex b = named(rows({{S("b"), F(2.5)}}), {"a", "c"});
  const MultiIndex out = multiindex_append(a, b);
  EXPECT_EQ(shown(out), (std::vector<std::string>{"(a, 1)", "(b, 2.5)"}));
  EXPECT_EQ(name_texts(out), (std::vector<std::string>{"a", ""}));
  EXPECT_STREQ(engine_error([&] { multiindex_append(a, rows({{I(1), I(2), I(3)}})); }).what(),
               "length mismatch: expected 2, got 3 (MultiIndex level count mismatch)");
}

TEST(MultiIndexRows, DeleteAndDropnaCarryTheFlag) {
  MultiIndex one = named(rows({{S("a"), I(1)}}), {"x", "y"});
  one.aux_flag = true;
  const MultiIndex gone = multiindex_delete(one, 0);
  ASSERT_EQ(gone.levels.size(), 2u);
  EXPECT_TRUE(gone.levels[0].empty() && gone.levels[1].empty());
  EXPECT_TRUE(gone.aux_flag);
  EXPECT_EQ(name_texts(gone), (std::vector<std::string>{"x", "y"}));
  EXPECT_STREQ(engine_error([&] { multiindex_delete(one, 1); }).what(), "position 1 out of bounds for length 1");
  EXPECT_STREQ(engine_error([&] { multiindex_delete(multiindex_from_tuples({}), 0); }).what(),
               "position 0 out of bounds for length 0");

  MultiIndex gaps = rows({{I(1), F(kNaN)}, {F(kNaN), N()}, {I(2), S("x")}});
  gaps.aux_flag = true;
  const MultiIndex any = multiindex_dropna_any(gaps);
  EXPECT_EQ(shown(any), (std::vector<std::string>{"(2, x)"}));
  EXPECT_TRUE(any.aux_flag);
  EXPECT_EQ(shown(multiindex_dropna_all(gaps)), (std::vector<std::string>{"(1, NaN)", "(2, x)"}));
  EXPECT_TRUE(multiindex_dropna_all(gaps).aux_flag);
}

TEST(MultiIndexRows, Putmask) {
  const MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("c"), I(3)}}), {"x", "y"});
  const std::vector<std::uint8_t> mask = {0, 1, 1};
  const MultiIndex out = multiindex_putmask(mi, mask, {S("z"), I(0)});
  EXPECT_EQ(shown(out), (std::vector<std::string>{"(a, 1)", "(z, 0)", "(z, 0)"}));
  EXPECT_EQ(name_texts(out), (std::vector<std::string>{"x", "y"}));

  // The mask length is checked first, even when the tuple is also wrong.
  const std::vector<std::uint8_t> short_mask = {1};
  EXPECT_STREQ(engine_error([&] { multiindex_putmask(mi, short_mask, {S("z")}); }).what(),
               "length mismatch: expected 3, got 1 (putmask condition length mismatch)");
  EXPECT_STREQ(engine_error([&] { multiindex_putmask(mi, mask, {S("z")}); }).what(),
               "length mismatch: expected 2, got 1 (putmask tuple arity mismatch)");

  // No rows: rebuilt from zero tuples, so no levels.
  const MultiIndex none = multiindex_putmask(multiindex_from_arrays({{}, {}}), {}, {S("z"), I(0)});
  EXPECT_TRUE(none.levels.empty());
  EXPECT_TRUE(none.names.empty());
}

TEST(MultiIndexRows, FillnaReplacesEveryKindOfMissing) {
  const MultiIndex mi = named(rows({{F(kNaN), DT(kNaT)}, {I(5), DT(7)}, {N(), P(kNaT, PeriodFreqKind::Daily)}}),
                              {"x", "y"});
  const MultiIndex out = multiindex_fillna(mi, I(0));
  EXPECT_EQ(debug_texts(out.levels[0]), (std::vector<std::string>{"Int64(0)", "Int64(5)", "Int64(0)"}));
  EXPECT_EQ(debug_texts(out.levels[1]), (std::vector<std::string>{"Int64(0)", "Datetime64(7)", "Int64(0)"}));
  EXPECT_EQ(name_texts(out), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace qv::index::test::multi_edit_test
