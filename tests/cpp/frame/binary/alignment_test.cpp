#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/binary/alignment.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {
namespace alignment_test_local {

using index::IndexLabelKind;
using index::PositionVec;
using types::IndexLabel;

constexpr std::int64_t kAbsent = -1;

Index int_index(std::vector<std::int64_t> values) { return index::index_from_int64_vec(std::move(values)); }
Index text_index(const std::vector<std::string>& texts) {
  index::LabelVec labels;
  for (const std::string& t : texts) labels.push_back(IndexLabel::utf8(t));
  return index::index_new(std::move(labels));
}
Index named(Index index, const char* name) {
  index.set_name(index::label_name_from_str(name));
  return index;
}

std::vector<std::string> texts_of(const Index& index) {
  std::vector<std::string> out;
  for (const IndexLabel& label : index::index_values_slice(index)) out.push_back(types::label_to_string(label));
  return out;
}

void expect_alignment(const IndexAlignment& a, const std::vector<std::string>& labels, const PositionVec& left,
                      const PositionVec& right) {
  EXPECT_EQ(texts_of(a.joined), labels);
  EXPECT_EQ(a.left, left);
  EXPECT_EQ(a.right, right);
}

TEST(BinaryAlignForBinaryOp, JoinedOrderFollowsDuplicatesAndEquality) {
  struct Case {
    const char* what;
    Index left, right;
    std::vector<std::string> labels;
    PositionVec lp, rp;
  };
  const Case cases[] = {
      {"equal with repeats: identity, no product", text_index({"x", "x", "y"}), text_index({"x", "x", "y"}),
       {"x", "x", "y"}, {0, 1, 2}, {0, 1, 2}},
      {"left repeats", text_index({"x", "x", "y"}), text_index({"x", "z"}), {"x", "x", "y", "z"},
       {0, 1, 2, kAbsent}, {0, 0, kAbsent, 1}},
      {"right repeats", text_index({"x", "y"}), text_index({"y", "y"}), {"x", "y", "y"}, {0, 1, 1},
       {kAbsent, 0, 1}},
      {"two by three repeats, then right-only", text_index({"a", "b", "a"}), text_index({"c", "a", "a", "a"}),
       {"a", "a", "a", "b", "a", "a", "a", "c"}, {0, 0, 0, 1, 2, 2, 2, kAbsent}, {1, 2, 3, kAbsent, 1, 2, 3, 0}},
      {"equal unique keep their order", int_index({3, 1, 2}), int_index({3, 1, 2}), {"3", "1", "2"}, {0, 1, 2},
       {0, 1, 2}},
      {"different unique: sorted union", int_index({3, 1}), int_index({2}), {"1", "2", "3"}, {1, kAbsent, 0},
       {kAbsent, 0, kAbsent}},
      {"empty left", int_index({}), int_index({9, 4}), {"4", "9"}, {kAbsent, kAbsent}, {1, 0}},
      {"both empty", int_index({}), text_index({}), {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IndexAlignment a = align_for_binary_op(c.left, c.right);
    expect_alignment(a, c.labels, c.lp, c.rp);
    index::validate_alignment(a);
  }
}

TEST(BinaryAlignForBinaryOp, EqualRangesStayARangeWithoutBuildingLabels) {
  const Index r = index::index_from_unit_range(10, 1000);
  const IndexAlignment a = align_for_binary_op(r, index::index_from_unit_range(10, 1000));
  // Equal lazy ranges: the joined index is a copy of the left range.
  ASSERT_NE(a.joined.labels().source_as<index::UnitRangeSource>(), nullptr);
  EXPECT_EQ(index::index_len(a.joined), 1000u);
  EXPECT_EQ(a.left, a.right);
  EXPECT_EQ(a.left.back(), 999);
}

TEST(BinaryAlignExactOrder, UniqueIndexesKeepEncounterOrder) {
  for (auto* align : {&align_exact_order, &align_index_pair}) {
    expect_alignment(align(int_index({3, 1}), int_index({2})), {"3", "1", "2"}, {0, 1, kAbsent}, {kAbsent, kAbsent, 0});
    expect_alignment(align(text_index({"b", "a"}), text_index({"c", "a"})), {"b", "a", "c"}, {0, 1, kAbsent},
                     {kAbsent, 1, 0});
    expect_alignment(align(text_index({"x", "x"}), text_index({"x", "x"})), {"x", "x"}, {0, 1}, {0, 1});
    expect_alignment(align(text_index({"x", "y"}), text_index({"y", "y"})), {"x", "y", "y"}, {0, 1, 1},
                     {kAbsent, 0, 1});
    // Ranges answer by arithmetic: left run, then the right values it lacks.
    expect_alignment(align(index::index_from_unit_range(3, 2), index::index_from_unit_range(0, 4)),
                     {"3", "4", "0", "1", "2"}, {0, 1, kAbsent, kAbsent, kAbsent}, {3, kAbsent, 0, 1, 2});
  }
}

// The joined name is the left one only when both exist and are equal, whatever route
// builds the alignment.
TEST(BinaryAlignNames, LeftNameOnlyWhenBothAreEqual) {
  using Builder = IndexAlignment (*)(const Index&, const Index&);
  struct Route {
    const char* what;
    Builder align;
    Index left, right;
  };
  const Route routes[] = {
      {"identity", &align_for_binary_op, text_index({"x", "x"}), text_index({"x", "x"})},
      {"equal unique", &align_for_binary_op, int_index({2, 1}), int_index({2, 1})},
      {"duplicates", &align_for_binary_op, text_index({"x", "x"}), text_index({"y"})},
      {"unit ranges", &align_for_binary_op, index::index_from_unit_range(0, 3), index::index_from_unit_range(3, 3)},
      {"sorted merge", &align_for_binary_op, int_index({1, 5}), int_index({2, 3})},
      {"dense table", &align_for_binary_op, int_index({5, 1}), int_index({2})},
      {"integer pairs", &align_for_binary_op, int_index({1'000'000'000, 1}), int_index({2})},
      {"text pairs", &align_for_binary_op, text_index({"b", "a"}), text_index({"c"})},
      {"general", &align_for_binary_op, int_index({3, 1}), text_index({"a"})},
      {"exact order", &align_exact_order, int_index({3, 1}), int_index({2})},
      {"index pair, duplicates", &align_index_pair, text_index({"x", "x"}), text_index({"y"})},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    const auto name_of = [&](const char* l, const char* rn) {
      const Index left = l ? named(r.left, l) : r.left;
      const Index right = rn ? named(r.right, rn) : r.right;
      const std::optional<index::LabelName> name = r.align(left, right).joined.name();
      return name ? name->text : std::string("<none>");
    };
    EXPECT_EQ(name_of("a", "a"), "a");
    EXPECT_EQ(name_of("a", "b"), "<none>");
    EXPECT_EQ(name_of("a", nullptr), "<none>");
    EXPECT_EQ(name_of(nullptr, "a"), "<none>");
    EXPECT_EQ(name_of(nullptr, nullptr), "<none>");
  }
  // Same text from another label is another name.
  Index left = int_index({3, 1});
  left.set_name(index::label_name_from_label(IndexLabel::int64(1)));
  const Index right = named(int_index({2}), "1");
  EXPECT_FALSE(align_for_binary_op(left, right).joined.name().has_value());
}

TEST(BinaryAlignWithDuplicates, TimeZoneOfTheJoinIsKept) {
  Index left = index::index_from_datetime_ns({5, 5});
  Index right = index::index_from_datetime_ns({7});
  left.set_tz("UTC");
  right.set_tz("UTC");
  const IndexAlignment a = align_with_duplicates(left, right);
  EXPECT_EQ(a.joined.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(a.left, (PositionVec{0, 1, kAbsent}));
  EXPECT_EQ(a.right, (PositionVec{kAbsent, kAbsent, 0}));
}

TEST(BinaryAlignLabelPositionsMap, MatchesLabelsThatCompareEqual) {
  const Index index = index::index_new({IndexLabel::utf8("x"), IndexLabel::int64(1), IndexLabel::utf8("x"),
                                        IndexLabel::float64(std::nan("")), IndexLabel::float64(-0.0)});
  const index::LabelPositionsMultimap map = label_positions_map(index);
  const auto rows = [&](const IndexLabel& l) {
    const auto s = map.find(l);
    return std::vector<std::int64_t>(s.begin(), s.end());
  };
  EXPECT_EQ(rows(IndexLabel::utf8("x")), (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(rows(IndexLabel::float64(1.0)), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(rows(IndexLabel::float64(-std::nan(""))), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(rows(IndexLabel::int64(0)), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(rows(IndexLabel::utf8("1")).empty());
}

TEST(BinaryAlignUnitRangeGate, AcceptsRunsThatOverlapOrTouch) {
  struct Case {
    const char* what;
    Index left, right;
    std::optional<UnitRangePlan> plan;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"touching", index::index_from_unit_range(0, 5), index::index_from_unit_range(5, 5),
       UnitRangePlan{0, 4, 5, 9, 0, 9, 10}},
      {"touching, right first", index::index_from_unit_range(5, 5), index::index_from_unit_range(0, 5),
       UnitRangePlan{5, 9, 0, 4, 0, 9, 10}},
      {"inside", index::index_from_unit_range(0, 10), index::index_from_unit_range(3, 2),
       UnitRangePlan{0, 9, 3, 4, 0, 9, 10}},
      {"typed labels forming a run", int_index({3, 4, 5}), index::index_from_unit_range(0, 3),
       UnitRangePlan{3, 5, 0, 2, 0, 5, 6}},
      {"gap of one", index::index_from_unit_range(0, 5), index::index_from_unit_range(6, 4), std::nullopt},
      {"repeated label", int_index({1, 1}), index::index_from_unit_range(0, 3), std::nullopt},
      {"not increasing", int_index({2, 1}), index::index_from_unit_range(0, 3), std::nullopt},
      {"step two", int_index({0, 2, 4}), index::index_from_unit_range(0, 3), std::nullopt},
      {"texts", text_index({"a"}), index::index_from_unit_range(0, 3), std::nullopt},
      {"extreme labels", int_index({kMax}), int_index({kMax - 1}), UnitRangePlan{kMax, kMax, kMax - 1, kMax - 1, kMax - 1, kMax, 2}},
      {"joined length past 64 bits", index::index_from_unit_range(kMin, kMax), index::index_from_unit_range(-1, kMax),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<UnitRangePlan> got = unit_range_gate(c.left, c.right);
    ASSERT_EQ(got.has_value(), c.plan.has_value());
    if (!got) continue;
    const auto fields = [](const UnitRangePlan& p) {
      return std::vector<std::int64_t>{p.left_first, p.left_last, p.right_first, p.right_last, p.first, p.last, p.count};
    };
    EXPECT_EQ(fields(*got), fields(*c.plan));
  }
}

}  // namespace alignment_test_local
}  // namespace
}  // namespace qv::frame
