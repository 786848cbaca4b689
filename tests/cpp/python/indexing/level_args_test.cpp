// Level arguments against hierarchical and flat indexes, and the flat index that carries a
// MultiIndex.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/indexing/level_args.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace level_args_test_local {

using types::IndexLabel;

// Levels named a, absent and a again.
index::MultiIndex three_levels() {
  index::LabelVec x = {IndexLabel::utf8("p"), IndexLabel::utf8("q")};
  index::LabelVec y = {IndexLabel::int64(1), IndexLabel::int64(2)};
  index::LabelVec z = {IndexLabel::boolean(true), IndexLabel::boolean(false)};
  return index::multiindex_with_names(index::multiindex_from_arrays({x, y, z}),
                                      {index::label_name_from_str("a"), std::nullopt, index::label_name_from_str("a")});
}

std::vector<std::string> texts(const index::Index& idx) {
  std::vector<std::string> out;
  for (const IndexLabel& l : index::index_values_slice(idx)) out.push_back(l.as_utf8());
  return out;
}

}  // namespace level_args_test_local
}  // namespace

using namespace level_args_test_local;

TEST(LevelArgs, ResolveLevelsDropsRepeatsAndRefusesTuples) {
  const index::MultiIndex mi = three_levels();
  EXPECT_EQ(resolve_levels(eval("[1, 'a', 1, -1]"), mi), (std::vector<std::uint64_t>{1, 0, 2}));
  EXPECT_EQ(resolve_levels(eval("[]"), mi), std::vector<std::uint64_t>{});
  EXPECT_EQ(resolve_levels(eval("np.int32(-2)"), mi), std::vector<std::uint64_t>{1});
  // The first of two namesakes wins.
  EXPECT_EQ(resolve_level(eval("'a'"), mi), 0u);
  EXPECT_NE(error_of([&] { resolve_levels(eval("('a', 'a')"), mi); }).find("TypeError"), std::string::npos);
  EXPECT_EQ(error_of([&] { resolve_levels(eval("[0, 'zz', 9]"), mi); }), "KeyError: 'Level zz not found'");
}

TEST(LevelArgs, FlatIndexLevels) {
  index::Index named = index::index_new({IndexLabel::int64(1), IndexLabel::int64(2)});
  named.set_name(index::label_name_from_str("1.5"));
  // str() of any object is compared with the name.
  EXPECT_EQ(resolve_flat_level(eval("1.5"), named, nullptr), std::nullopt);
  EXPECT_EQ(error_of([&] { resolve_flat_level(eval("True"), named, nullptr); }),
            "IndexError: Too many levels: Index has only 1 level, not 2");
  const index::Index unnamed = index::index_new({IndexLabel::int64(1)});
  EXPECT_EQ(error_of([&] { resolve_flat_level(eval("None"), unnamed, nullptr); }),
            "KeyError: 'Requested level (None) does not match index name (None)'");
  const index::MultiIndex mi = three_levels();
  const auto labels = resolve_flat_level(eval("1"), unnamed, &mi);
  ASSERT_TRUE(labels.has_value());
  ASSERT_EQ(labels->size(), 2u);
  EXPECT_TRUE(types::label_eq((*labels)[0], IndexLabel::int64(1)));
  EXPECT_TRUE(types::label_eq((*labels)[1], IndexLabel::int64(2)));
}

TEST(LevelArgs, SwapLevelDefaultsToTheLastTwo) {
  const index::MultiIndex swapped = swaplevel_index(three_levels(), nb::handle(), nb::none());
  EXPECT_TRUE(types::label_eq(swapped.levels[1][0], IndexLabel::boolean(true)));
  EXPECT_TRUE(types::label_eq(swapped.levels[2][0], IndexLabel::int64(1)));
  ASSERT_TRUE(swapped.names[1].has_value());
  EXPECT_EQ(swapped.names[1]->text, "a");
  EXPECT_FALSE(swapped.names[2].has_value());
  const index::MultiIndex one = index::multiindex_from_arrays({{IndexLabel::int64(1)}});
  EXPECT_EQ(error_of([&] { swaplevel_index(one, nb::handle(), nb::handle()); }),
            "IndexError: Too many levels: Index has only 1 levels, -2 is not a valid level number");
}

TEST(LevelArgs, JoinedLabelIndexJoinsTextsAndNames) {
  const index::Index idx = joined_label_index(three_levels());
  ASSERT_TRUE(idx.name().has_value());
  EXPECT_EQ(idx.name()->text, "a//a");
  EXPECT_EQ(texts(idx), (std::vector<std::string>{"p/1/True", "q/2/False"}));
  ASSERT_TRUE(idx.row_multiindex() != nullptr);
  EXPECT_EQ(index::multiindex_nlevels(*idx.row_multiindex()), 3u);
}

}  // namespace qv::py::test
