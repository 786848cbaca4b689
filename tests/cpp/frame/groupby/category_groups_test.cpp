#include "frame/groupby/category_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/text_key_views.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace category_groups_test_local {

using types::Scalar;
using U64s = std::vector<std::uint64_t>;
constexpr std::uint64_t kUnused = std::numeric_limits<std::uint64_t>::max();

std::vector<Scalar> text_categories(const std::vector<std::string>& names) {
  std::vector<Scalar> out;
  for (const auto& n : names) out.push_back(Scalar::utf8(n));
  return out;
}

TEST(CategoryGroups, CodesFactoriseByFirstRowAndEqualCategoriesShareAGroup) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> codes;
    std::vector<Scalar> categories;
    U64s category_group;
    U64s group_category;
    std::vector<U64s> rows;
  };
  const std::vector<Case> cases = {
      {"first row order", {1, -1, 0, 1}, text_categories({"b", "a"}), {1, 0}, {1, 0}, {{0, 3}, {2}}},
      {"zero and negative zero", {0, 1, 1}, {Scalar::float64(0.0), Scalar::float64(-0.0)}, {0, 0}, {0}, {{0, 1, 2}}},
      {"two NaN categories",
       {1, 2, 0},
       {Scalar::float64(1.0), Scalar::float64(std::nan("")), Scalar::float64(-std::nan(""))},
       {1, 0, 0},
       {1, 0},
       {{0, 1}, {2}}},
      {"negative codes skipped", {-1, -7, 2, -1}, text_categories({"x", "y", "z"}), {kUnused, kUnused, 0}, {2}, {{2}}},
      {"unused category", {2, 2}, text_categories({"x", "y", "z"}), {kUnused, kUnused, 0}, {2}, {{0, 1}}},
      {"no categories", {}, {}, {}, {}, {}},
      {"only missing rows", {-1, -1}, text_categories({"x"}), {kUnused}, {}, {}},
      // Int64 1 and Float64 1.0 are different keys.
      {"int and float", {0, 1, 0}, {Scalar::int64(1), Scalar::float64(1.0)}, {0, 1}, {0, 1}, {{0, 2}, {1}}},
  };
  for (const auto& c : cases) {
    const CategoryGroupRows got = group_rows_by_category_codes(c.codes, c.categories);
    EXPECT_EQ(got.groups.category_group, c.category_group) << c.what;
    EXPECT_EQ(got.groups.group_category, c.group_category) << c.what;
    EXPECT_EQ(got.rows, c.rows) << c.what;
    const CategoryGroups alone = factorize_category_codes(c.codes, c.categories);
    EXPECT_EQ(alone.category_group, c.category_group) << c.what;
    EXPECT_EQ(alone.group_category, c.group_category) << c.what;
  }
}

TEST(CategoryGroups, WalkStopsOnceEveryCategoryHasAGroup) {
  // Past the point where both categories are assigned, a broken code is never read.
  const std::vector<std::int32_t> codes = {1, 0, 99};
  const CategoryGroups got = factorize_category_codes(codes, text_categories({"a", "b"}));
  EXPECT_EQ(got.category_group, (U64s{1, 0}));
  EXPECT_EQ(got.group_category, (U64s{1, 0}));
  // Before that point it is a broken invariant.
  const std::vector<std::int32_t> early = {99, 1, 0};
  EXPECT_THROW(factorize_category_codes(early, text_categories({"a", "b"})), qv::Panic);
}

TEST(TextKeyViews, ViewsFromBufferOrValues) {
  const columnar::Column buffer =
      columnar::column_from_utf8_buffer(std::vector<char>{'a', 'b', 'c'}, std::vector<std::uint64_t>{0, 2, 2, 3});
  const auto from_buffer = utf8_values_view(buffer, 3);
  ASSERT_EQ(from_buffer.size(), 3u);
  EXPECT_EQ(from_buffer[0], std::optional<std::string_view>("ab"));
  EXPECT_EQ(from_buffer[1], std::optional<std::string_view>(""));
  EXPECT_EQ(from_buffer[2], std::optional<std::string_view>("c"));

  const columnar::Column loose = columnar::column_from_scalars({Scalar::utf8("x"), Scalar::null(), Scalar::utf8("")});
  const auto from_values = utf8_values_view(loose, 3);
  ASSERT_EQ(from_values.size(), 3u);
  EXPECT_EQ(from_values[0], std::optional<std::string_view>("x"));
  EXPECT_EQ(from_values[1], std::nullopt);
  EXPECT_EQ(from_values[2], std::optional<std::string_view>(""));
}

}  // namespace category_groups_test_local
}  // namespace
}  // namespace qv::frame
