#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_meta.h"
#include "index/multi_index.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_index_test {
namespace {

using Kind = IndexEngineError::Kind;

TEST(MultiIndexBuild, ConstructorsWithoutInputGiveNoLevels) {
  const std::vector<MultiIndex> empties = {multiindex_from_arrays({}), multiindex_from_tuples({}),
                                           multiindex_from_named_arrays({}), multiindex_from_product({})};
  for (const MultiIndex& mi : empties) {
    EXPECT_TRUE(mi.levels.empty());
    EXPECT_TRUE(mi.names.empty());
    EXPECT_EQ(multiindex_height(mi), 0u);
    EXPECT_TRUE(multiindex_is_empty(mi));
    EXPECT_FALSE(mi.aux_flag);
  }
}

TEST(MultiIndexBuild, ShapeErrorsNameTheFirstOffender) {
  const IndexEngineError arrays = engine_error([] {
    multiindex_from_arrays({{S("a"), S("b"), S("c")}, {I(1), I(2), I(3)}, {I(1), I(2)}, {I(1)}});
  });
  EXPECT_EQ(arrays.kind(), Kind::LengthMismatch);
  EXPECT_STREQ(arrays.what(), "length mismatch: expected 3, got 2 (level 2 array length mismatch)");

  const IndexEngineError tuples = engine_error([] {
    multiindex_from_tuples({{S("a"), I(1)}, {S("b"), I(2)}, {S("c"), I(3), I(4)}, {S("d")}});
  });
  EXPECT_STREQ(tuples.what(), "length mismatch: expected 2, got 3 (tuple at position 2 has wrong number of levels)");

  const IndexEngineError frame = engine_error([] {
    multiindex_from_named_arrays({{"x", {I(1), I(2)}}, {std::nullopt, {I(1)}}});
  });
  EXPECT_STREQ(frame.what(), "length mismatch: expected 2, got 1 (from_frame column 1 length mismatch)");
}

TEST(MultiIndexBuild, TuplesArraysAndNamedColumns) {
  const MultiIndex t = rows({{S("a"), I(1)}, {S("b"), I(2)}});
  EXPECT_EQ(shown(t), (std::vector<std::string>{"(a, 1)", "(b, 2)"}));
  EXPECT_EQ(name_texts(t), (std::vector<std::string>{"", ""}));

  const MultiIndex a = multiindex_from_arrays({{S("a"), S("b")}, {I(1), I(2)}});
  EXPECT_EQ(shown(a), shown(t));

  const MultiIndex f = multiindex_from_named_arrays({{"x", {S("a")}}, {std::nullopt, {I(1)}}});
  EXPECT_EQ(name_texts(f), (std::vector<std::string>{"x", ""}));
  ASSERT_TRUE(f.names[0].has_value());
  EXPECT_FALSE(f.names[0]->label.has_value());

  const MultiIndex n = multiindex_from_tuples_named({{S("a"), I(1)}}, names({"p", "q", "r"}));
  EXPECT_EQ(name_texts(n), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(name_texts(multiindex_with_names(n, {})), (std::vector<std::string>{"", ""}));
}

TEST(MultiIndexBuild, ProductVariesTheLastLevelFastest) {
  const MultiIndex p = multiindex_from_product({{S("a"), S("b")}, {I(1), I(2), I(3)}});
  EXPECT_EQ(shown(p), (std::vector<std::string>{"(a, 1)", "(a, 2)", "(a, 3)", "(b, 1)", "(b, 2)", "(b, 3)"}));
  // Values are used as given: neither deduplicated nor sorted.
  const MultiIndex q = multiindex_from_product({{I(2), I(1), I(2)}, {S("z")}, {B(true), B(false)}});
  EXPECT_EQ(shown(q), (std::vector<std::string>{"(2, z, True)", "(2, z, False)", "(1, z, True)", "(1, z, False)",
                                                "(2, z, True)", "(2, z, False)"}));

  const MultiIndex empty = multiindex_from_product({{S("a"), S("b")}, {}});
  ASSERT_EQ(empty.levels.size(), 2u);
  EXPECT_TRUE(empty.levels[0].empty());
  EXPECT_TRUE(empty.levels[1].empty());
}

TEST(MultiIndexBuild, ProductRefusesSizesItCannotHold) {
  // 2^16 values per list: four lists multiply to 2^64, past 64 bits.
  const LabelVec big(std::size_t{1} << 16, I(0));
  const IndexEngineError overflow = engine_error([&] { multiindex_from_product({big, big, big, big}); });
  EXPECT_STREQ(overflow.what(), "invalid argument: MultiIndex product cardinality overflow");

  // Two lists give 2^32 rows of two labels: more than the machine holds.
  try {
    multiindex_from_product({big, big});
    FAIL() << "expected MemoryError";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }
}

TEST(MultiIndexBuild, PairCodesOnlyForSmallTwoLevelTables) {
  const auto two_level = [](int distinct0, int distinct1) {
    std::vector<RowTuple> t;
    for (int r = 0; r < 100; ++r) t.push_back({I(r % distinct0), S(std::to_string(r % distinct1))});
    return rows(std::move(t));
  };
  // 40 x 30 = 1200 cells exceed the limit max(1024, 800); 40 x 25 = 1000 do not.
  EXPECT_FALSE(two_level(40, 30).pair_codes.has_value());
  const MultiIndex small = two_level(40, 25);
  ASSERT_TRUE(small.pair_codes.has_value());
  EXPECT_EQ((*small.pair_codes)[0][41], 1u);  // first-appearance codes
  EXPECT_EQ((*small.pair_codes)[1][26], 1u);

  EXPECT_FALSE(rows({{I(1), I(2), I(3)}}).pair_codes.has_value());
  // NaN labels take codes like any other label.
  const MultiIndex nan = rows({{F(kNaN), S("a")}, {F(kNaN), S("b")}});
  ASSERT_TRUE(nan.pair_codes.has_value());
  EXPECT_EQ((*nan.pair_codes)[0], (std::vector<std::uint32_t>{0, 0}));
  // Levels of unequal length (multiindex_new trusts its caller) keep no codes.
  EXPECT_FALSE(multiindex_new({{I(1), I(2)}, {I(1)}}, {}).pair_codes.has_value());
}

TEST(MultiIndexQueries, RowsLevelsAndTake) {
  const MultiIndex mi = named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("c"), I(3)}}), {"x", ""});
  EXPECT_EQ(debug_texts(*multiindex_row(mi, 1)), (std::vector<std::string>{"Utf8(\"b\")", "Int64(2)"}));
  EXPECT_FALSE(multiindex_row(mi, 3).has_value());
  EXPECT_FALSE(multiindex_row(multiindex_from_tuples({}), 0).has_value());

  const Index level0 = multiindex_level_index(mi, 0);
  EXPECT_EQ(texts_of(level0), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"b\")", "Utf8(\"c\")"}));
  EXPECT_EQ(level0.name()->text, "x");
  EXPECT_FALSE(multiindex_level_index(mi, 1).name().has_value());
  const IndexEngineError oob = engine_error([&] { multiindex_level_index(mi, 2); });
  EXPECT_EQ(oob.kind(), Kind::OutOfBounds);
  EXPECT_EQ(oob.position(), 2u);
  EXPECT_EQ(oob.length(), 2u);

  MultiIndex flagged = mi;
  flagged.aux_flag = true;
  const std::vector<std::uint64_t> pos = {2, 0, 2};
  const MultiIndex taken = multiindex_take(flagged, pos);
  EXPECT_EQ(shown(taken), (std::vector<std::string>{"(c, 3)", "(a, 1)", "(c, 3)"}));
  EXPECT_EQ(name_texts(taken), (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(taken.aux_flag);
  ASSERT_TRUE(taken.pair_codes.has_value());  // recomputed for the new rows
  EXPECT_EQ((*taken.pair_codes)[0], (std::vector<std::uint32_t>{0, 1, 0}));

  const std::vector<std::uint64_t> bad = {0, 3};
  const IndexEngineError past = engine_error([&] { multiindex_take(mi, bad); });
  EXPECT_EQ(past.position(), 3u);
  EXPECT_EQ(past.length(), 3u);
  const std::vector<std::uint64_t> zero = {0};
  EXPECT_EQ(engine_error([&] { multiindex_take(multiindex_from_tuples({}), zero); }).length(), 0u);
}

TEST(MultiIndexQueries, RaggedLevelsPanicInsteadOfReadingPastTheEnd) {
  const MultiIndex ragged = multiindex_new({{I(1), I(2), I(3)}, {I(1)}}, {});
  EXPECT_NE(panic_message([&] { multiindex_row(ragged, 2); }), "");
  EXPECT_NE(panic_message([&] { multiindex_format(ragged); }), "");
  const std::vector<std::uint64_t> pos = {2};
  EXPECT_NE(panic_message([&] { multiindex_take(ragged, pos); }), "");
}

TEST(MultiIndexQueries, LevelValuesAndCodes) {
  const MultiIndex mi = named(multiindex_from_arrays({{S("b"), F(kNaN), S("a"), S("b")}, {I(3), I(1), I(3), I(2)}}),
                              {"x", "y"});
  const std::vector<Index> levels = multiindex_levels(mi);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(texts_of(levels[0]), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"b\")"}));
  EXPECT_EQ(levels[0].name()->text, "x");
  EXPECT_EQ(texts_of(levels[1]), (std::vector<std::string>{"Int64(1)", "Int64(2)", "Int64(3)"}));
  const auto codes = multiindex_codes(mi);
  EXPECT_EQ(codes[0], (std::vector<std::int64_t>{1, -1, 0, 1}));
  EXPECT_EQ(codes[1], (std::vector<std::int64_t>{2, 0, 2, 1}));
  EXPECT_EQ(multiindex_levshape(mi), (std::vector<std::uint64_t>{2, 3}));
}

// The level order puts booleans among the numbers, unlike label_cmp.
TEST(MultiIndexQueries, LevelValueOrder) {
  struct Case {
    LabelVec level;
    std::vector<std::string> sorted;
  };
  const std::vector<Case> cases = {
      {{I(5), B(true), S("a"), F(0.5)}, {"Float64(OrderedF64(0.5))", "Bool(true)", "Int64(5)", "Utf8(\"a\")"}},
      {{B(true), I(1), F(0.5)}, {"Float64(OrderedF64(0.5))", "Int64(1)", "Bool(true)"}},
      {{DT(5), S("b"), I(-3), F(-0.0), F(-1.5)},
       {"Int64(-3)", "Float64(OrderedF64(-1.5))", "Float64(OrderedF64(-0.0))", "Utf8(\"b\")", "Datetime64(5)"}},
      // Integers beyond 2^53 tie as floats; the exact order decides.
      {{I((std::int64_t{1} << 53) + 1), F(9007199254740992.0)},
       {"Float64(OrderedF64(9007199254740992.0))", "Int64(9007199254740993)"}},
  };
  for (const Case& c : cases) {
    const MultiIndex mi = multiindex_from_arrays({c.level});
    EXPECT_EQ(texts_of(multiindex_levels(mi)[0]), c.sorted);
  }
}

TEST(MultiIndexQueries, DtypesFormatAndSizes) {
  const MultiIndex mi = rows({{S("abc"), I(1), F(1.5), B(true)}, {S("d"), I(-2), F(kNaN), B(false)}});
  EXPECT_EQ(multiindex_dtypes(mi), (std::vector<std::string>{"object", "int64", "float64", "bool"}));
  EXPECT_EQ(shown(mi), (std::vector<std::string>{"(abc, 1, 1.5, True)", "(d, -2, NaN, False)"}));
  // Per row: 24 + 8 + 8 + 1 bytes of labels and 4 codes of 8 bytes.
  EXPECT_EQ(multiindex_nbytes(mi), 2 * (24 + 8 + 8 + 1) + 8 * 4 * 2);
  EXPECT_EQ(multiindex_memory_usage(mi, false), multiindex_nbytes(mi));
  EXPECT_EQ(multiindex_memory_usage(mi, true), multiindex_nbytes(mi) + 3 + 1);

  const MultiIndex one = rows({{S("abc")}});
  EXPECT_EQ(multiindex_memory_usage(one, true) - 8, 27u);
  EXPECT_EQ(multiindex_memory_usage(one, false) - 8, 24u);
}

TEST(MultiIndexQueries, AsofAndIsnaRefuse) {
  const std::vector<IndexLabel> key = {I(1)};
  multiindex_asof(multiindex_from_tuples({}), key);  // nothing to compare: returns
  multiindex_asof(multiindex_new({{}}, {}), key);
  struct Case {
    IndexLabel first;
    const char* type;
  };
  const std::vector<Case> cases = {{I(5), "int"},          {S("a"), "str"},        {TD(1), "Timedelta"},
                                   {DT(1), "Timestamp"},   {F(1.5), "float"},      {B(true), "bool"},
                                   {N(), "NoneType"},      {N(NullKind::NaN), "float"},
                                   {N(NullKind::NaT), "NaTType"}};
  for (const Case& c : cases) {
    const IndexEngineError e = engine_error([&] { multiindex_asof(rows({{c.first}}), key); });
    EXPECT_EQ(e.text(), std::string("'<' not supported between instances of 'tuple' and '") + c.type + "'");
  }
  EXPECT_STREQ(engine_error([] { multiindex_isna(multiindex_from_tuples({})); }).what(),
               "invalid argument: isna is not defined for MultiIndex");
}

TEST(MultiIndexAttach, HeightMustMatchTheIndex) {
  const Index index = index_new({I(10), I(20), I(30)});
  const IndexEngineError e =
      engine_error([&] { index_with_row_multiindex(index, rows({{S("a"), I(1)}, {S("b"), I(2)}})); });
  EXPECT_EQ(e.kind(), Kind::LengthMismatch);
  EXPECT_EQ(e.expected(), 3u);
  EXPECT_EQ(e.actual(), 2u);
  EXPECT_EQ(e.text(), "row MultiIndex height vs index length");

  const Index held = index_with_row_multiindex(index, rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("c"), I(3)}}));
  ASSERT_NE(held.row_multiindex(), nullptr);
  EXPECT_EQ(shown(*held.row_multiindex()), (std::vector<std::string>{"(a, 1)", "(b, 2)", "(c, 3)"}));
  const Index copy = index_clone(held);
  EXPECT_EQ(copy.row_multiindex().get(), held.row_multiindex().get());
}

}  // namespace
}  // namespace qv::index::test::multi_index_test
