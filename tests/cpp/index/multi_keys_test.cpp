#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "index/multi_keys.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_keys_test {
namespace {

using Indexer = std::vector<std::int64_t>;

// Seven levels of 600 distinct values each: their product passes 64 bits, so no row keys.
MultiIndex wide(std::vector<RowTuple> extra_rows) {
  std::vector<RowTuple> t;
  for (int r = 0; r < 600; ++r) {
    RowTuple row;
    for (int i = 0; i < 7; ++i) row.push_back(I(r * 7 + i));
    t.push_back(std::move(row));
  }
  for (RowTuple& row : extra_rows) t.push_back(std::move(row));
  return rows(std::move(t));
}

RowTuple wide_row(int r) {
  RowTuple row;
  for (int i = 0; i < 7; ++i) row.push_back(I(r * 7 + i));
  return row;
}

TEST(MultiIndexKeys, SchemesAreChosenCheapestFirst) {
  const MultiIndex pair = rows({{S("a"), I(1)}, {S("a"), I(2)}, {S("b"), I(1)}});
  const auto table = multiindex_pair_code_table(pair);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->card1, 2u);
  EXPECT_EQ(table->cells, 4u);
  EXPECT_EQ(table->cell(2), 2u);

  EXPECT_FALSE(multiindex_pair_code_table(rows({{I(1), I(2), I(3)}})).has_value());
  EXPECT_FALSE(multiindex_row_keys({}).has_value());
  const auto keys = multiindex_row_keys(rows({{S("a"), I(1), B(true)}, {S("b"), I(1), B(true)}}).levels);
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(*keys, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(multiindex_row_keys(wide({}).levels).has_value());

  const auto joint = multiindex_joint_row_keys(rows({{S("a"), I(1)}, {S("b"), I(2)}}).levels,
                                               rows({{S("b"), I(2)}, {S("c"), F(1.0)}}).levels);
  ASSERT_TRUE(joint.has_value());
  EXPECT_EQ(joint->a[1], joint->b[0]);
  EXPECT_NE(joint->a[0], joint->b[1]);
  EXPECT_FALSE(multiindex_joint_row_keys(rows({{I(1)}}).levels, rows({{I(1), I(2)}}).levels).has_value());
  EXPECT_FALSE(multiindex_joint_row_keys({}, {}).has_value());
}

TEST(MultiIndexKeys, UniquenessAgreesAcrossSchemes) {
  struct Case {
    const char* what;
    MultiIndex mi;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"pair table", rows({{S("a"), I(1)}, {S("a"), I(2)}, {S("b"), I(1)}}), true},
      {"pair table repeat", rows({{S("a"), I(1)}, {S("a"), I(2)}, {S("b"), I(1)}, {S("a"), I(2)}}), false},
      {"row keys", rows({{S("a"), I(1), I(0)}, {S("a"), I(2), I(0)}, {S("b"), I(1), I(0)}}), true},
      {"row keys repeat", rows({{S("a"), I(1), I(0)}, {S("a"), I(2), I(0)}, {S("a"), I(1), I(0)}}), false},
      {"row tuples", wide({}), true},
      {"row tuples repeat", wide({wide_row(17)}), false},
      {"int equals float, NaN equals NaN", rows({{I(1), F(kNaN)}, {F(1.0), F(kNaN)}}), false},
      {"one row", rows({{S("a"), I(1)}}), true},
      {"no levels", multiindex_from_tuples({}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(multiindex_is_unique(c.mi), c.unique) << c.what;
    EXPECT_EQ(multiindex_has_duplicates(c.mi), !c.unique) << c.what;
  }
}

TEST(MultiIndexKeys, GetIndexer) {
  const MultiIndex self = rows({{S("a"), I(1)}, {S("b"), I(2)}});
  EXPECT_EQ(multiindex_get_indexer(self, rows({{S("b"), I(2)}, {S("c"), I(3)}, {S("a"), F(1.0)}})),
            (Indexer{1, -1, 0}));
  EXPECT_EQ(multiindex_get_indexer(self, rows({{S("b"), I(2), I(0)}, {S("a"), I(1), I(0)}, {I(0), I(0), I(0)}})),
            (Indexer{-1, -1, -1}));
  EXPECT_TRUE(multiindex_get_indexer(self, multiindex_from_tuples({})).empty());

  const MultiIndex twice = rows({{S("a"), I(1)}, {S("a"), I(1)}});
  EXPECT_STREQ(engine_error([&] { multiindex_get_indexer(twice, multiindex_from_tuples({})); }).what(),
               "invalid argument: get_indexer requires a uniquely valued MultiIndex");

  // The row-tuple scheme gives the same answers.
  const MultiIndex big = wide({});
  const MultiIndex target = rows({wide_row(599), wide_row(1000), wide_row(0)});
  EXPECT_EQ(multiindex_get_indexer(big, target), (Indexer{599, -1, 0}));
}

TEST(MultiIndexKeys, GetIndexerNonUniqueAndFor) {
  const MultiIndex self = rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}});
  const MultiIndex target = rows({{S("a"), I(1)}, {S("z"), I(9)}});
  const MultiNonUniqueIndexer nu = multiindex_get_indexer_non_unique(self, target);
  EXPECT_EQ(nu.indexer, (Indexer{0, 2, -1}));
  EXPECT_EQ(nu.missing, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(multiindex_get_indexer_for(self, target), (Indexer{0, 2, -1}));

  const MultiIndex unique = rows({{S("a"), I(1)}, {S("b"), I(2)}});
  EXPECT_EQ(multiindex_get_indexer_for(unique, target), multiindex_get_indexer(unique, target));

  const MultiNonUniqueIndexer other_shape = multiindex_get_indexer_non_unique(self, rows({{I(1)}, {I(2)}}));
  EXPECT_EQ(other_shape.indexer, (Indexer{-1, -1}));
  EXPECT_EQ(other_shape.missing, (std::vector<std::uint64_t>{0, 1}));

  const MultiIndex big = wide({wide_row(3)});
  const MultiNonUniqueIndexer tuples = multiindex_get_indexer_non_unique(big, rows({wide_row(3), wide_row(700)}));
  EXPECT_EQ(tuples.indexer, (Indexer{3, 600, -1}));
  EXPECT_EQ(tuples.missing, (std::vector<std::uint64_t>{1}));
}

TEST(MultiIndexKeys, NonUniqueOutputIsCheckedBeforeItGrows) {
  // 80,000 equal rows matched by 80,000 equal targets ask for 6.4e9 positions.
  const std::vector<RowTuple> same(80'000, RowTuple{S("a"), I(1)});
  const MultiIndex self = rows(same);
  const MultiIndex target = rows(same);
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { multiindex_get_indexer_non_unique(self, target); },
           [&] { multiindex_get_indexer_for(self, target); }}) {
    try {
      call();
      FAIL() << "no error";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
    }
  }
}

TEST(MultiIndexKeys, ReindexCopiesTheTarget) {
  const MultiIndex self = rows({{S("a"), I(1)}, {S("b"), I(2)}});
  MultiIndex target = named(rows({{S("b"), I(2)}, {S("c"), I(3)}}), {"x", "y"});
  target.aux_flag = true;
  const auto [copy, indexer] = multiindex_reindex(self, target);
  EXPECT_EQ(shown(copy), shown(target));
  EXPECT_EQ(name_texts(copy), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(copy.aux_flag);
  EXPECT_EQ(indexer, (Indexer{1, -1}));
  EXPECT_STREQ(engine_error([&] { multiindex_reindex(rows({{S("a")}, {S("a")}}), target); }).what(),
               "invalid argument: get_indexer requires a uniquely valued MultiIndex");
}

}  // namespace
}  // namespace qv::index::test::multi_keys_test
