#include "join/merge_suffixes.h"

#include "join_test_support.h"

namespace qv::join {
namespace {

using namespace testing;

using Names = std::vector<std::string>;

std::string check(const Names& left, const Names& right, const Names& shared, const SuffixPair& s) {
  return rejection_of([&] { check_suffix_duplicates(left, right, shared, s); });
}

TEST(MergeSuffixes, OverlapNeedsAUsableSuffix) {
  const Names left{"key", "a", "b"}, right{"key", "b", "a"}, shared{"key"};
  EXPECT_EQ(overlap_names(left, right, shared), (Names{"a", "b"}));
  EXPECT_EQ(check(left, right, shared, default_suffixes()), "no error");
  const std::string refused = "columns overlap but no suffix specified: a, b";
  EXPECT_EQ(check(left, right, shared, {std::nullopt, std::nullopt}), refused);
  EXPECT_EQ(check(left, right, shared, {std::string(), std::string()}), refused);
  EXPECT_EQ(check(left, right, shared, {std::string(), std::string("_r")}), "no error");
  // Without shared keys the key name overlaps too.
  EXPECT_EQ(check({"k"}, {"k"}, {}, {std::nullopt, std::nullopt}), "columns overlap but no suffix specified: k");
}

TEST(MergeSuffixes, SuffixedNamesMustNotCollideOnOneSide) {
  const Names shared{"key"};
  EXPECT_EQ(check({"key", "a", "a_x"}, {"key", "a"}, shared, default_suffixes()),
            "Passing 'suffixes' which cause duplicate columns {'a_x'} is not allowed.");
  // Names that already repeat are not the suffixes' fault.
  EXPECT_EQ(check({"key", "a", "a"}, {"key", "a"}, shared, default_suffixes()), "no error");
  EXPECT_EQ(check({"key", "a"}, {"key", "a", "a_y"}, shared, {std::string("_x"), std::nullopt}), "no error");
  EXPECT_EQ(check({"key", "a", "b"}, {"key", "a_y", "a", "b_y", "b"}, shared, default_suffixes()),
            "Passing 'suffixes' which cause duplicate columns {'a_y', 'b_y'} is not allowed.");
  // Left and right names are never compared with each other.
  EXPECT_EQ(check({"key", "a", "a_y"}, {"key", "a"}, shared, default_suffixes()), "no error");
}

TEST(MergeIndicator, LabelsEachRowByItsSides) {
  const std::vector<OptPosition> left{0, 1, std::nullopt};
  const std::vector<OptPosition> right{std::nullopt, 0, 1};
  const Column c = build_indicator_column(left, right);
  ASSERT_TRUE(c.dtype().is(types::DTypeKind::Categorical));
  ASSERT_NE(c.categories(), nullptr);
  ASSERT_EQ(c.categories()->categories.size(), 3u);
  EXPECT_EQ(c.categories()->categories[0].as_utf8(), "left_only");
  EXPECT_EQ(c.categories()->categories[1].as_utf8(), "right_only");
  EXPECT_EQ(c.categories()->categories[2].as_utf8(), "both");
  EXPECT_FALSE(c.categories()->ordered);
  const auto values = columnar::column_values(c);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].as_utf8(), "left_only");
  EXPECT_EQ(values[1].as_utf8(), "both");
  EXPECT_EQ(values[2].as_utf8(), "right_only");

  const Column empty = build_indicator_column({}, {});
  EXPECT_EQ(columnar::column_len(empty), 0u);
  ASSERT_NE(empty.categories(), nullptr);
  EXPECT_EQ(empty.categories()->categories.size(), 3u);
}

}  // namespace
}  // namespace qv::join
