#include "index/sort_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "index/index_build.h"
#include "label_helpers.h"

namespace qv::index::test::sort_order_test {
namespace {

TEST(IndexSortValues, AscendingStablePositions) {
  struct Case {
    const char* what;
    Index index;
    std::vector<std::uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"empty", index_new({}), {}},
      {"one label", index_new({S("x")}), {0}},
      {"ints", index_from_int64_vec({3, 1, 2}), {1, 2, 0}},
      {"int labels with ties", index_new({I(2), I(1), I(2), I(1)}), {1, 3, 0, 2}},
      {"texts keep tie order", index_new({S("b"), S("a"), S("b"), S("a")}), {1, 3, 0, 2}},
      {"descending affine range", *range_index_storage_index(10, -2, 3), {2, 1, 0}},
      {"unit range", index_from_unit_range(0, 5), {0, 1, 2, 3, 4}},
      {"datetimes, NaT first", index_from_datetime_ns({2'000, kNaT, 1'000}), {1, 2, 0}},
      {"durations", index_from_timedelta_ns({5, -5, 0}), {1, 2, 0}},
      {"descending datetime range", *index_from_datetime_range(100, -10, 3), {2, 1, 0}},
      {"floats, NaN last", index_new({F(kNaN), F(1.0), F(0.5)}), {2, 1, 0}},
      {"numbers before texts", index_new({S("a"), I(1), F(2.5)}), {1, 2, 0}},
      {"int equal to float keeps order", index_new({F(1.0), I(1), F(0.5)}), {2, 0, 1}},
      {"null labels last", index_new({N(), DT(1), S("z"), TD(1)}), {2, 3, 1, 0}},
      {"many equal texts (merge sort runs)",
       index_new({S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("b"), S("a"),
                  S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("b"), S("a"), S("c"), S("a")}),
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(index_sort_values(c.index), c.expected);
  }
}

TEST(IndexSortValues, RangesAreNotMaterialised) {
  const Index big = index_from_unit_range(0, 1'000);
  const Index down = *range_index_storage_index(0, -1, 1'000);
  const Index dates = *index_from_datetime_range(0, 5, 1'000);
  EXPECT_EQ(index_sort_values(big).back(), 999u);
  EXPECT_EQ(index_sort_values(down).front(), 999u);
  EXPECT_EQ(index_sort_values(dates).back(), 999u);
  for (const Index* index : {&big, &down, &dates}) {
    EXPECT_EQ(index->labels().materialised_if_built(), nullptr);
    EXPECT_FALSE(index_int64_values_if_built(*index).has_value());
  }
}

}  // namespace
}  // namespace qv::index::test::sort_order_test
