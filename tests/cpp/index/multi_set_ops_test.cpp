#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "index/multi_set_ops.h"
#include "multi_test_support.h"

namespace qv::index::test::multi_set_ops_test {
namespace {

using Shown = std::vector<std::string>;
using SetFn = std::function<MultiIndex(const MultiIndex&, const MultiIndex&)>;

MultiIndex self_rows() { return named(rows({{S("a"), I(1)}, {S("b"), I(2)}, {S("a"), I(1)}, {S("c"), I(3)}}), {"x", "y"}); }
MultiIndex other_rows() { return named(rows({{S("c"), I(3)}, {S("d"), I(4)}, {S("b"), I(2)}}), {"x", "y"}); }

// Seven integer levels whose distinct counts multiply past 64 bits: no joint keys.
RowTuple wide_row(const char* tag, int r) {
  RowTuple row = {S(tag)};
  for (int i = 0; i < 6; ++i) row.push_back(I(r * 6 + i));
  return row;
}
MultiIndex wide(std::vector<RowTuple> lead) {
  for (int r = 0; r < 1700; ++r) lead.push_back(wide_row("w", r));
  return rows(std::move(lead));
}

struct OpCase {
  const char* name;
  SetFn fn;
  Shown expected;
};

std::vector<OpCase> op_cases() {
  return {
      {"union", multiindex_union, {"(a, 1)", "(b, 2)", "(c, 3)", "(d, 4)"}},
      {"intersection", multiindex_intersection, {"(b, 2)", "(c, 3)"}},
      {"difference", multiindex_difference, {"(a, 1)"}},
      {"symmetric_difference", multiindex_symmetric_difference, {"(a, 1)", "(d, 4)"}},
  };
}

TEST(MultiIndexSetOps, RowsInFirstAppearanceOrderWithCommonNames) {
  for (const OpCase& c : op_cases()) {
    const MultiIndex out = c.fn(self_rows(), other_rows());
    EXPECT_EQ(shown(out), c.expected) << c.name;
    EXPECT_EQ(name_texts(out), (std::vector<std::string>{"x", "y"})) << c.name;
    const MultiIndex renamed = c.fn(self_rows(), named(other_rows(), {"x", "z"}));
    EXPECT_EQ(name_texts(renamed), (std::vector<std::string>{"x", ""})) << c.name;
  }
}

// The text-pair path, joint keys and row tuples give the same rows.
TEST(MultiIndexSetOps, PathsAgree) {
  const MultiIndex text_self = rows({{S("a"), S("b")}, {S("c"), S("d")}, {S("a"), S("b")}, {S("e"), S("f")}});
  const MultiIndex text_other = rows({{S("e"), S("f")}, {S("g"), S("h")}, {S("c"), S("d")}});
  const std::vector<Shown> text_expected = {
      {"(a, b)", "(c, d)", "(e, f)", "(g, h)"}, {"(c, d)", "(e, f)"}, {"(a, b)"}, {"(a, b)", "(g, h)"}};
  const std::vector<OpCase> ops = op_cases();
  for (std::size_t k = 0; k < ops.size(); ++k) {
    EXPECT_EQ(shown(ops[k].fn(text_self, text_other)), text_expected[k]) << ops[k].name;
  }

  const MultiIndex wide_self = wide({wide_row("a", 5000), wide_row("b", 5001)});
  const MultiIndex wide_other = wide({wide_row("c", 5002), wide_row("b", 5001)});
  const std::vector<std::uint64_t> heights = {1703, 1701, 1, 2};
  for (std::size_t k = 0; k < ops.size(); ++k) {
    EXPECT_EQ(multiindex_height(ops[k].fn(wide_self, wide_other)), heights[k]) << ops[k].name;
  }
  EXPECT_EQ(shown(multiindex_difference(wide_self, wide_other)), shown(rows({wide_row("a", 5000)})));
  EXPECT_EQ(shown(multiindex_symmetric_difference(wide_self, wide_other)),
            shown(rows({wide_row("a", 5000), wide_row("c", 5002)})));
}

TEST(MultiIndexSetOps, IntAndFloatLabelsAreOneRow) {
  const MultiIndex a = rows({{I(1), S("a")}});
  const MultiIndex b = rows({{F(1.0), S("a")}});
  EXPECT_EQ(multiindex_height(multiindex_union(a, b)), 1u);
  EXPECT_EQ(multiindex_height(multiindex_difference(a, b)), 0u);
  EXPECT_EQ(multiindex_height(multiindex_intersection(a, b)), 1u);
}

TEST(MultiIndexSetOps, EmptyResultsDependOnThePath) {
  // Joint keys keep one empty level per level.
  MultiIndex ints = named(rows({{I(1), I(2)}, {I(3), I(4)}}), {"p", "q"});
  ints.aux_flag = true;
  const MultiIndex none = multiindex_difference(ints, ints);
  EXPECT_EQ(none.levels.size(), 2u);
  EXPECT_EQ(multiindex_height(none), 0u);
  EXPECT_EQ(name_texts(none), (std::vector<std::string>{"p", "q"}));
  EXPECT_TRUE(none.aux_flag);  // selected rows of self carry its flag
  EXPECT_FALSE(multiindex_union(ints, ints).aux_flag);

  // Row tuples rebuild from zero tuples: no levels.
  const MultiIndex three = rows({{I(1), I(2), I(3)}});
  EXPECT_TRUE(multiindex_symmetric_difference(three, three).levels.empty());
  // Text pairs keep two empty levels.
  const MultiIndex texts = rows({{S("a"), S("b")}});
  EXPECT_EQ(multiindex_intersection(texts, rows({{S("x"), S("y")}})).levels.size(), 2u);
}

TEST(MultiIndexSetOps, LevelCountsMustMatch) {
  const MultiIndex two = rows({{I(1), I(2)}});
  const MultiIndex three = rows({{I(1), I(2), I(3)}});
  for (const OpCase& c : op_cases()) {
    EXPECT_STREQ(engine_error([&] { c.fn(two, three); }).what(),
                 "length mismatch: expected 2, got 3 (MultiIndex level count mismatch)")
        << c.name;
  }
}

TEST(MultiIndexSetOps, Join) {
  EXPECT_EQ(shown(multiindex_join(self_rows(), other_rows(), "outer")),
            shown(multiindex_union(self_rows(), other_rows())));
  EXPECT_EQ(shown(multiindex_join(self_rows(), other_rows(), "inner")),
            shown(multiindex_intersection(self_rows(), other_rows())));
  const MultiIndex three = rows({{I(1), I(2), I(3)}});
  EXPECT_EQ(shown(multiindex_join(self_rows(), three, "left")), shown(self_rows()));
  EXPECT_EQ(shown(multiindex_join(self_rows(), three, "right")), shown(three));
  EXPECT_STREQ(engine_error([&] { multiindex_join(self_rows(), other_rows(), "LEFT"); }).what(),
               "invalid argument: join: how must be 'left', 'right', 'inner', or 'outer', got LEFT");
}

}  // namespace
}  // namespace qv::index::test::multi_set_ops_test
