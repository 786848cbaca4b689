#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/categorical_index.h"
#include "index/index_errors.h"
#include "label_helpers.h"

namespace qv::index::test::categorical_index_test {
namespace {

using Codes = std::vector<std::uint64_t>;

CategoricalIndex abc(LabelVec values, bool ordered = false) {
  return categorical_index_new(std::move(values), {S("a"), S("b"), S("c")}, ordered, label_name_from_str("cat"));
}

std::string error_of(const auto& f, IndexEngineError::Kind kind) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), kind);
    return e.message();
  }
  return "<no error>";
}

TEST(CategoricalNew, CodesPresentOnlyWhenEveryValueIsACategory) {
  const CategoricalIndex r = abc({S("b"), S("a"), S("b")});
  ASSERT_TRUE(r.codes);
  EXPECT_EQ(*r.codes, (Codes{1, 0, 1}));

  const CategoricalIndex empty = abc({});
  ASSERT_TRUE(empty.codes);
  EXPECT_TRUE(empty.codes->empty());

  EXPECT_FALSE(abc({S("a"), F(kNaN)}).codes);
  EXPECT_FALSE(categorical_index_new({S("a")}, {}, false, std::nullopt).codes);
  // A repeated category: the first position wins.
  const CategoricalIndex twice = categorical_index_new({S("x"), S("y")}, {S("x"), S("y"), S("x")}, false, std::nullopt);
  EXPECT_EQ(*twice.codes, (Codes{0, 1}));
  // Categories compare by label equality: Int64 1 is the category Float64 1.0.
  EXPECT_EQ(*categorical_index_new({I(1)}, {F(0.0), F(1.0)}, false, std::nullopt).codes, (Codes{1}));

  EXPECT_EQ(categorical_value_codes(abc({S("a"), F(kNaN), S("c")})), (std::vector<std::int64_t>{0, -1, 2}));
  EXPECT_EQ(categorical_value_codes(r), (std::vector<std::int64_t>{1, 0, 1}));
}

TEST(CategoricalEdits, SetRemoveAndRemoveUnused) {
  const CategoricalIndex r = abc({S("a"), S("b"), S("c"), S("b")});
  const CategoricalIndex set = categorical_index_set_categories(r, {S("b"), S("z")}, true);
  EXPECT_EQ(debug_texts(set.values), (std::vector<std::string>{"Null(NaN)", "Utf8(\"b\")", "Null(NaN)", "Utf8(\"b\")"}));
  EXPECT_TRUE(set.ordered);
  EXPECT_FALSE(set.codes);
  EXPECT_EQ(set.name->text, "cat");

  const CategoricalIndex removed = categorical_index_remove_categories(r, std::vector<IndexLabel>{S("b")});
  EXPECT_EQ(debug_texts(removed.categories), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"c\")"}));
  EXPECT_EQ(debug_texts(removed.values), (std::vector<std::string>{"Utf8(\"a\")", "Null(NaN)", "Utf8(\"c\")", "Null(NaN)"}));

  // Missing values already outside the categories come back as NaN nulls, even with no removal.
  const CategoricalIndex with_nat = categorical_index_new({DT(kNaT), DT(0)}, {DT(0)}, false, std::nullopt);
  EXPECT_EQ(debug_texts(categorical_index_remove_categories(with_nat, {}).values),
            (std::vector<std::string>{"Null(NaN)", "Datetime64(0)"}));

  EXPECT_EQ(error_of([&] { categorical_index_remove_categories(r, std::vector<IndexLabel>{S("a"), S("q")}); },
                     IndexEngineError::Kind::InvalidArgument),
            "invalid argument: remove_categories: Utf8(\"q\") is not a category");
  EXPECT_EQ(error_of([&] { categorical_index_remove_categories(abc({}), std::vector<IndexLabel>{I(1)}); },
                     IndexEngineError::Kind::InvalidArgument),
            "invalid argument: remove_categories: Int64(1) is not a category");

  const CategoricalIndex unused = categorical_index_remove_unused_categories(abc({S("c"), S("a")}, true));
  EXPECT_EQ(debug_texts(unused.categories), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"c\")"}));
  EXPECT_EQ(*unused.codes, (Codes{1, 0}));
  EXPECT_TRUE(unused.ordered);
  EXPECT_TRUE(categorical_index_remove_unused_categories(abc({})).categories.empty());
}

TEST(CategoricalRows, TakeRepeatDropnaFillna) {
  const CategoricalIndex r = abc({S("a"), F(kNaN), S("c")});
  const CategoricalIndex taken = categorical_index_take(r, Codes{2, 0, 2});
  EXPECT_EQ(debug_texts(taken.values), (std::vector<std::string>{"Utf8(\"c\")", "Utf8(\"a\")", "Utf8(\"c\")"}));
  EXPECT_EQ(*taken.codes, (Codes{2, 0, 2}));
  EXPECT_EQ(error_of([&] { categorical_index_take(r, Codes{0, 3}); }, IndexEngineError::Kind::OutOfBounds),
            "position 3 out of bounds for length 3");
  EXPECT_EQ(categorical_index_take(r, Codes{}).categories.size(), 3u);

  const CategoricalIndex rep = categorical_index_repeat(abc({S("a"), S("b")}), 2);
  EXPECT_EQ(*rep.codes, (Codes{0, 0, 1, 1}));
  const CategoricalIndex none = categorical_index_repeat(r, 0);
  EXPECT_TRUE(none.values.empty());
  EXPECT_EQ(none.categories.size(), 3u);
  // An overflowing count and one memory cannot hold are both the caller's MemoryError.
  for (const std::uint64_t count : {UINT64_MAX, UINT64_MAX / 4}) {
    try {
      categorical_index_repeat(r, count);
      FAIL() << "no error for " << count;
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
    }
  }

  const CategoricalIndex dropped = categorical_index_dropna(r);
  EXPECT_EQ(*dropped.codes, (Codes{0, 2}));

  const CategoricalIndex filled = categorical_index_fillna(r, S("b"));
  EXPECT_EQ(*filled.codes, (Codes{0, 1, 2}));
  EXPECT_EQ(debug_texts(categorical_index_fillna(r, N()).values),
            (std::vector<std::string>{"Utf8(\"a\")", "Null(NaN)", "Utf8(\"c\")"}));
  EXPECT_EQ(error_of([&] { categorical_index_fillna(r, S("z")); }, IndexEngineError::Kind::InvalidArgument),
            "invalid argument: fillna: replacement Utf8(\"z\") is not a category");
  // Nothing missing: an exact copy, even for a fill that is not a category.
  const CategoricalIndex full = abc({S("b")}, true);
  const CategoricalIndex copy = categorical_index_fillna(full, S("z"));
  EXPECT_TRUE(categorical_index_equals(copy, full));
  EXPECT_EQ(*copy.codes, (Codes{1}));
  EXPECT_EQ(copy.name->text, "cat");

  EXPECT_EQ(categorical_index_isna(r), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(categorical_index_notna(r), (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_TRUE(categorical_index_dropna(abc({})).values.empty());
  EXPECT_TRUE(categorical_index_fillna(abc({}), S("a")).values.empty());
}

TEST(CategoricalCompare, EqualsOrderedFlagsAndCopies) {
  CategoricalIndex a = abc({S("a"), S("b")});
  CategoricalIndex b = abc({S("a"), S("b")});
  b.name = label_name_from_str("other");
  EXPECT_TRUE(categorical_index_equals(a, b));
  EXPECT_FALSE(categorical_index_equals(a, categorical_index_as_ordered(a)));
  EXPECT_TRUE(categorical_index_equals(a, categorical_index_as_unordered(categorical_index_as_ordered(a))));
  const CategoricalIndex reordered = categorical_index_new({S("a"), S("b")}, {S("c"), S("b"), S("a")}, false, std::nullopt);
  EXPECT_FALSE(categorical_index_equals(a, reordered));
  EXPECT_FALSE(categorical_index_equals(a, abc({S("a")})));
  const CategoricalIndex copy = categorical_index_copy(a);
  EXPECT_EQ(copy.codes, a.codes);
  EXPECT_EQ(copy.name->text, "cat");
}

// Each dedup strategy: cached codes, category lookup (codes absent) and direct hashing
// (many more categories than values).
std::vector<CategoricalIndex> strategy_records(LabelVec values) {
  LabelVec many;
  for (int i = 0; i < 100; ++i) many.push_back(I(1000 + i));
  many.push_back(S("a"));
  many.push_back(S("b"));
  many.push_back(S("c"));
  CategoricalIndex inconsistent = abc(values);
  if (inconsistent.codes && !inconsistent.codes->empty()) (*inconsistent.codes)[0] = 99;  // past the categories
  return {abc(values), categorical_index_new(values, many, false, std::nullopt), inconsistent};
}

TEST(CategoricalDedup, DuplicatedUniqueNuniqueAgreeAcrossStrategies) {
  for (const CategoricalIndex& r : strategy_records({S("a"), S("b"), S("a"), S("c")})) {
    EXPECT_EQ(categorical_index_duplicated(r, DuplicateKeep::Neither), (DuplicateMask{1, 0, 1, 0}));
    EXPECT_EQ(categorical_index_duplicated(r, DuplicateKeep::Last), (DuplicateMask{1, 0, 0, 0}));
    EXPECT_EQ(categorical_index_duplicated(r, DuplicateKeep::First), (DuplicateMask{0, 0, 1, 0}));
    EXPECT_EQ(debug_texts(categorical_index_unique(r).values),
              (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"b\")", "Utf8(\"c\")"}));
    EXPECT_EQ(categorical_index_nunique(r), 3u);
  }
  for (const CategoricalIndex& r : strategy_records({F(kNaN), S("b"), F(kNaN), S("x"), S("x")})) {
    EXPECT_EQ(categorical_index_duplicated(r, DuplicateKeep::First), (DuplicateMask{0, 0, 1, 0, 1}));
    EXPECT_EQ(categorical_index_duplicated(r, DuplicateKeep::Neither), (DuplicateMask{1, 0, 1, 1, 1}));
    EXPECT_EQ(debug_texts(categorical_index_unique(r).values),
              (std::vector<std::string>{"Float64(OrderedF64(NaN))", "Utf8(\"b\")", "Utf8(\"x\")"}));
    EXPECT_EQ(categorical_index_nunique(r), 2u);
  }
  const CategoricalIndex unique = categorical_index_unique(abc({S("c"), S("c"), S("a")}, true));
  EXPECT_EQ(*unique.codes, (Codes{2, 0}));
  EXPECT_TRUE(unique.ordered);
  EXPECT_EQ(unique.categories.size(), 3u);
  EXPECT_EQ(unique.name->text, "cat");

  EXPECT_EQ(categorical_index_nunique(abc({})), 0u);
  EXPECT_EQ(categorical_index_nunique(abc({F(kNaN)})), 0u);
  EXPECT_EQ(categorical_index_nunique(abc({S("a")})), 1u);
  // Two different missing labels still take away only one.
  EXPECT_EQ(categorical_index_nunique(abc({F(kNaN), N(), S("a")})), 2u);
  EXPECT_TRUE(categorical_index_unique(abc({})).values.empty());
}

}  // namespace
}  // namespace qv::index::test::categorical_index_test
