#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/asof_isin.h"
#include "index/index_build.h"
#include "label_helpers.h"

namespace qv::index::test::asof_isin_test {
namespace {

std::string asof_text(const Index& index, const IndexLabel& key) {
  const std::optional<IndexLabel> found = index_asof_label(index, key);
  return found ? types::index_label_debug_fmt(*found) : "absent";
}

TEST(Asof, RangesTypedValuesAndLabels) {
  struct Case {
    const char* what;
    Index index;
    IndexLabel key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"range 5", range_index_from_parts(0, 10, 2), I(5), "Int64(4)"},
      {"range 4", range_index_from_parts(0, 10, 2), I(4), "Int64(4)"},
      {"range -1", range_index_from_parts(0, 10, 2), I(-1), "absent"},
      {"range 100", range_index_from_parts(0, 10, 2), I(100), "Int64(8)"},
      {"range float key", range_index_from_parts(0, 10, 2), F(5.5), "Int64(4)"},
      {"unit range", default_range_index(10), I(7), "Int64(7)"},
      {"one label", range_index_from_parts(5, 6, 1), I(9), "Int64(5)"},
      {"one label below", range_index_from_parts(5, 6, 1), I(4), "absent"},
      {"wide range", range_index_from_parts(INT64_MIN, INT64_MAX, INT64_MAX), I(INT64_MAX), "Int64(9223372036854775806)"},
      {"falling range walks", range_index_from_parts(9, 0, -3), I(7), "absent"},
      {"falling range walks on", range_index_from_parts(9, 0, -3), I(9), "Int64(3)"},
      {"typed stops at first greater", index_from_int64_vec({1, 3, 2, 5}), I(2), "Int64(1)"},
      {"typed walk", index_from_int64_vec({1, 3, 4, 5}), I(4), "Int64(4)"},
      {"floats", index_new({F(1.0), F(kNaN), F(3.0)}), F(2.0), "Float64(OrderedF64(1.0))"},
      {"floats past end", index_new({F(1.0), F(kNaN), F(3.0)}), F(5.0), "Float64(OrderedF64(3.0))"},
      {"floats below", index_new({F(1.0), F(kNaN), F(3.0)}), F(0.5), "absent"},
      {"texts", index_new({S("a"), S("c")}), S("b"), "Utf8(\"a\")"},
      {"datetime range", *index_from_datetime_range(0, 10, 5), DT(25), "Datetime64(20)"},
      {"empty", default_range_index(0), I(1), "absent"},
      {"empty labels", index_new({}), S("a"), "absent"},
  };
  for (const Case& c : cases) EXPECT_EQ(asof_text(c.index, c.key), c.expected) << c.what;
}

TEST(Asof, HugeRangeAnswersByDivision) {
  const Index huge = range_index_from_parts(0, 3'000'000'000'000, 3);
  EXPECT_EQ(asof_text(huge, I(1'000'000'000'001)), "Int64(999999999999)");
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(huge).has_value());
}

TEST(AsofPositions, MergeBisectMaskAndLabels) {
  const std::vector<std::uint8_t> mask = {1, 0, 1};
  const Index where = index_from_int64_vec({5, 20, 25, 40});
  for (const Index& index : {index_from_int64_vec({10, 20, 30}), range_index_from_parts(10, 40, 10)}) {
    EXPECT_EQ(index_asof_positions(index, where, std::nullopt), (std::vector<std::int64_t>{-1, 1, 1, 2}));
    EXPECT_EQ(index_asof_positions(index, where, mask), (std::vector<std::int64_t>{-1, 0, 0, 2}));
    // Unsorted targets go through one bisection each.
    EXPECT_EQ(index_asof_positions(index, index_from_int64_vec({40, 5, 25}), std::nullopt),
              (std::vector<std::int64_t>{2, -1, 1}));
  }
  // Unsorted index values: one bisection as if ascending, wherever it ends.
  EXPECT_EQ(index_asof_positions(index_from_int64_vec({30, 10, 20}), index_from_int64_vec({25, 5}), std::nullopt),
            (std::vector<std::int64_t>{2, -1}));
  // A short mask leaves the positions beyond it usable.
  EXPECT_EQ(index_asof_positions(index_from_int64_vec({10, 20, 30}), where, std::vector<std::uint8_t>{0}),
            (std::vector<std::int64_t>{-1, 1, 1, 2}));

  const Index floats = index_new({F(10.0), F(kNaN), F(30.0)});
  const Index fwhere = index_new({F(5.0), F(20.0), I(30), F(kNaN)});
  EXPECT_EQ(index_asof_positions(floats, fwhere, std::nullopt), (std::vector<std::int64_t>{-1, 0, 2, 2}));
  EXPECT_EQ(index_asof_positions(floats, fwhere, std::vector<std::uint8_t>{0, 1, 1}),
            (std::vector<std::int64_t>{-1, -1, 2, 2}));

  EXPECT_EQ(index_asof_positions(default_range_index(0), where, std::nullopt),
            (std::vector<std::int64_t>{-1, -1, -1, -1}));
  EXPECT_EQ(index_asof_positions(index_new({}), index_new({S("a")}), std::nullopt), (std::vector<std::int64_t>{-1}));
}

TEST(Isin, TypedKeysDenseAndHashed) {
  const std::vector<IndexLabel> values = {F(2.0), S("2"), I(5)};
  EXPECT_EQ(index_isin_mask(index_new({I(1), I(2), I(3)}), values), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(index_isin_mask(index_new({I(1), I(2), I(3)}), {}), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(index_isin_mask(index_new({I(1), I(2)}), std::vector<IndexLabel>{F(1.5), B(true), S("1")}),
            (std::vector<std::uint8_t>{0, 0}));
  // Keys spread too wide for a bit set go through hashing; both ends of the 64-bit range.
  const std::vector<IndexLabel> wide = {I(INT64_MIN), I(INT64_MAX), F(-9223372036854775808.0)};
  EXPECT_EQ(index_isin_mask(index_from_int64_vec({INT64_MIN, 0, INT64_MAX}), wide), (std::vector<std::uint8_t>{1, 0, 1}));
  // Dense keys: labels on both sides of the span.
  const std::vector<IndexLabel> dense = {I(3), I(5), I(4)};
  EXPECT_EQ(index_isin_mask(range_index_from_parts(0, 10, 1), dense),
            (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(index_isin_mask(index_from_int64_vec({INT64_MIN, 4, INT64_MAX}), dense), (std::vector<std::uint8_t>{0, 1, 0}));
}

TEST(Isin, LabelsByLabelEquality) {
  EXPECT_EQ(index_isin_mask(index_new({F(1.0), F(kNaN)}), std::vector<IndexLabel>{F(kNaN)}),
            (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(index_isin_mask(index_new({F(2.0), S("a"), N(NullKind::NaN), F(-0.0)}),
                            std::vector<IndexLabel>{I(2), S("a"), F(0.0)}),
            (std::vector<std::uint8_t>{1, 1, 0, 1}));
  EXPECT_TRUE(index_isin_mask(index_new({}), std::vector<IndexLabel>{I(1)}).empty());
  EXPECT_TRUE(index_isin_mask(default_range_index(0), std::vector<IndexLabel>{I(1)}).empty());
}

}  // namespace
}  // namespace qv::index::test::asof_isin_test
