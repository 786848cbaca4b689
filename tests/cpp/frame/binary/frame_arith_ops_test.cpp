#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/binary/frame_arith_ops.h"
#include "frame/model/column_labels.h"
#include "frame_arith_ops_test_support.h"
#include "index/index_meta.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace frame_arith_ops_test_local {

using arith_testing::cells;
using arith_testing::Cells;
using arith_testing::floats;
using arith_testing::frame_on;
using testing::kind_at;
using testing::names_of;
using arith_testing::rows_of;
using std::nullopt;
using testing::ints;
using testing::kInf;
using types::DTypeKind;
using types::Scalar;

using Names = std::vector<std::string>;
using Rows = std::vector<std::int64_t>;

TEST(FrameArithRoutes, EqualRowsKeepTheLeftFrameAndIntegerArithmetic) {
  DataFrame left = frame_on({5, 6}, {{"a", ints({1, 2})}, {"b", columnar::column_from_scalars({Scalar::int64(1), Scalar::null()})}});
  left.allows_duplicate_labels = false;
  left.column_multiindex = index::multiindex_from_arrays(
      {{types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")},
       {types::IndexLabel::utf8("x"), types::IndexLabel::utf8("y")}});
  const DataFrame right = frame_on({5, 6}, {{"a", ints({10, 20})}, {"b", ints({10, 20})}});
  const DataFrame sum = frame_arith(left, right, ArithOp::add);
  EXPECT_EQ(sum.index.id(), left.index.id());
  EXPECT_EQ(names_of(sum), (Names{"a", "b"}));
  EXPECT_TRUE(sum.column_multiindex.has_value());
  EXPECT_FALSE(sum.allows_duplicate_labels);
  // Complete Int64 pairs keep integers; a missing row makes the pair Float64.
  EXPECT_EQ(kind_at(sum, 0), DTypeKind::Int64);
  EXPECT_EQ(cells(sum, 0), (Cells{11, 22}));
  EXPECT_EQ(kind_at(sum, 1), DTypeKind::Float64);
  EXPECT_EQ(cells(sum, 1), (Cells{11, nullopt}));
}

TEST(FrameArithRoutes, NumericColumnsOnDifferentRowsFollowTheJointIndex) {
  const DataFrame left = frame_on({2, 0}, {{"b", ints({1, 2})}, {"a", floats({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"b", floats({10, 20})}, {"a", ints({30, 40})}});
  const DataFrame sum = frame_arith(left, right, ArithOp::add);
  EXPECT_EQ(rows_of(sum), (Rows{0, 1, 2}));
  EXPECT_EQ(names_of(sum), (Names{"b", "a"}));
  EXPECT_EQ(kind_at(sum, 0), DTypeKind::Float64);
  EXPECT_EQ(kind_at(sum, 1), DTypeKind::Float64);
  EXPECT_EQ(cells(sum, 0), (Cells{12, nullopt, nullopt}));
  EXPECT_EQ(cells(sum, 1), (Cells{34, nullopt, nullopt}));
}

TEST(FrameArithRoutes, DifferentColumnsGiveTheSortedUnion) {
  const DataFrame left = frame_on({0, 1}, {{"b", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"a", ints({10, 20})}, {"c", ints({5, 6})}});
  const DataFrame sum = frame_arith(left, right, ArithOp::add);
  EXPECT_EQ(names_of(sum), (Names{"a", "b", "c"}));
  EXPECT_EQ(kind_at(sum, 0), DTypeKind::Int64);
  EXPECT_EQ(cells(sum, 0), (Cells{13, 24}));
  EXPECT_EQ(cells(sum, 1), (Cells{nullopt, nullopt}));
  EXPECT_EQ(cells(sum, 2), (Cells{nullopt, nullopt}));
}

TEST(FrameArithRoutes, EqualLabelsWithATextColumnKeepTheLeftOrder) {
  const Column left_text = columnar::column_from_scalars({Scalar::utf8("x"), Scalar::utf8("y")});
  const Column right_text = columnar::column_from_scalars({Scalar::utf8("1"), Scalar::utf8("2")});
  const DataFrame left = frame_on({0, 1}, {{"z", ints({1, 2})}, {"t", left_text}});
  const DataFrame right = frame_on({1, 0}, {{"z", ints({10, 20})}, {"t", right_text}});
  const DataFrame sum = frame_arith(left, right, ArithOp::add);
  EXPECT_EQ(names_of(sum), (Names{"z", "t"}));
  EXPECT_EQ(rows_of(sum), (Rows{0, 1}));
  EXPECT_EQ(cells(sum, 0), (Cells{21, 12}));
  const auto text = columnar::column_values(*frame_column_at(sum, 1));
  EXPECT_EQ(text[0].as_utf8(), "x2");
  EXPECT_EQ(text[1].as_utf8(), "y1");
}

TEST(FrameArithDrivers, FloatFormulasOfEachOperator) {
  struct Case {
    ArithOp op;
    Column left, right;
    Cells expected;
    DTypeKind kind;
  };
  const std::vector<Case> cases = {
      // Int64 true division is Float64: 1 / 0 is a valid +inf, 0 / 0 missing.
      {ArithOp::div, ints({1, 0, 7}), ints({0, 0, 2}), {kInf, nullopt, 3.5}, DTypeKind::Float64},
      {ArithOp::mod, floats({-7, 7, 5}), floats({3, -3, 0}), {2, -2, nullopt}, DTypeKind::Float64},
      {ArithOp::floordiv, floats({7, 1, -1}), floats({-2, 0, 0}), {-4, kInf, -kInf}, DTypeKind::Float64},
      {ArithOp::mod, ints({-7, 7}), ints({3, -3}), {2, -2}, DTypeKind::Int64},
      {ArithOp::floordiv, ints({7, -7}), ints({-2, 2}), {-4, -4}, DTypeKind::Int64},
      {ArithOp::sub, ints({7, -7}), ints({-2, 2}), {9, -9}, DTypeKind::Int64},
      {ArithOp::mul, floats({1.5, nullopt}), ints({2, 3}), {3, nullopt}, DTypeKind::Float64},
      {ArithOp::pow, ints({2, 3}), ints({10, 0}), {1024, 1}, DTypeKind::Float64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const std::uint64_t n = c.expected.size();
    Rows rows, reversed;
    std::vector<std::uint64_t> flip;
    for (std::uint64_t i = 0; i < n; ++i) {
      rows.push_back(static_cast<std::int64_t>(i));
      reversed.push_back(static_cast<std::int64_t>(n - 1 - i));
      flip.push_back(n - 1 - i);
    }
    const DataFrame left = frame_on(rows, {{"x", c.left}});
    // Route 1: equal rows.
    const DataFrame equal = frame_arith(left, frame_on(rows, {{"x", c.right}}), c.op);
    EXPECT_EQ(cells(equal, 0), c.expected);
    EXPECT_EQ(kind_at(equal, 0), c.kind);
    // Route 2: the right rows in the other order; numeric pairs read through positions.
    const DataFrame moved = frame_arith(left, frame_on(reversed, {{"x", columnar::column_take(c.right, flip)}}), c.op);
    EXPECT_EQ(rows_of(moved), rows);
    EXPECT_EQ(cells(moved, 0), c.expected);
    EXPECT_EQ(kind_at(moved, 0), DTypeKind::Float64);
  }
}

TEST(FrameArithDrivers, PowTakesBoolColumnsAsFloatUnlessBothFramesHaveOne) {
  const DataFrame flags = frame_on({0, 1}, {{"f", columnar::column_from_bool_vec({1, 0})}, {"x", ints({2, 3})}});
  const DataFrame powers = frame_on({0, 1}, {{"f", ints({3, 3})}, {"x", ints({2, 0})}});
  const DataFrame p = frame_arith(flags, powers, ArithOp::pow);
  EXPECT_EQ(kind_at(p, 0), DTypeKind::Float64);
  EXPECT_EQ(cells(p, 0), (Cells{1, 0}));
  EXPECT_EQ(cells(p, 1), (Cells{4, 1}));
  const DataFrame other_flags = frame_on({0, 1}, {{"g", columnar::column_from_bool_vec({1, 1})}});
  EXPECT_EQ(testing::rejection_of([&] { frame_arith(flags, other_flags, ArithOp::pow); }),
            "operator 'pow' not implemented for bool dtypes");
}

TEST(FrameArithDrivers, PowOfAMissingOperandIsTheSameOnEveryRoute) {
  // 1 ** missing and missing ** 0 are 1 whether or not the rows needed aligning.
  const Column base = floats({1, nullopt}), exponent = floats({nullopt, 0});
  const DataFrame left = frame_on({0, 1}, {{"x", base}});
  const Cells expected{1, 1};
  EXPECT_EQ(cells(frame_arith(left, frame_on({0, 1}, {{"x", exponent}}), ArithOp::pow), 0), expected);
  const DataFrame flipped = frame_on({1, 0}, {{"x", columnar::column_take(exponent, std::vector<std::uint64_t>{1, 0})}});
  EXPECT_EQ(cells(frame_arith(left, flipped, ArithOp::pow), 0), expected);
  // Route 3: the column lists differ.
  const DataFrame left3 = frame_on({0, 1}, {{"x", base}, {"y", ints({1, 1})}});
  const DataFrame right3 = frame_on({0, 1}, {{"x", exponent}, {"z", ints({1, 1})}});
  const DataFrame general = frame_arith(left3, right3, ArithOp::pow);
  EXPECT_EQ(names_of(general), (Names{"x", "y", "z"}));
  EXPECT_EQ(cells(general, 0), expected);
}

TEST(FrameArithDuplicateLabels, EqualListsPairNamesakesByPosition) {
  const Column text = columnar::column_from_scalars({Scalar::utf8("s"), Scalar::utf8("t")});
  const DataFrame left = frame_on({0, 1}, {{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"a", ints({10, 20})}, {"a", ints({30, 40})}});
  // Route 1.
  const DataFrame same = frame_arith(left, right, ArithOp::add);
  EXPECT_EQ(names_of(same), (Names{"a", "a"}));
  EXPECT_EQ(cells(same, 0), (Cells{11, 22}));
  EXPECT_EQ(cells(same, 1), (Cells{33, 44}));
  // Route 2: the right rows reversed.
  const DataFrame flipped = frame_on({1, 0}, {{"a", ints({20, 10})}, {"a", ints({40, 30})}});
  const DataFrame moved = frame_arith(left, flipped, ArithOp::add);
  EXPECT_EQ(names_of(moved), (Names{"a", "a"}));
  EXPECT_EQ(cells(moved, 0), (Cells{11, 22}));
  EXPECT_EQ(cells(moved, 1), (Cells{33, 44}));
  // Route 3: a text column, rows reversed.
  const DataFrame left_t = frame_on({0, 1}, {{"a", ints({1, 2})}, {"t", text}, {"a", ints({3, 4})}});
  const DataFrame right_t =
      frame_on({1, 0}, {{"a", ints({20, 10})}, {"t", text}, {"a", ints({40, 30})}});
  const DataFrame general = frame_arith(left_t, right_t, ArithOp::add);
  EXPECT_EQ(names_of(general), (Names{"a", "t", "a"}));
  EXPECT_EQ(cells(general, 0), (Cells{11, 22}));
  EXPECT_EQ(cells(general, 2), (Cells{33, 44}));
}

TEST(FrameArithDuplicateLabels, DifferentListsWithARepeatedLabelAreRefused) {
  const DataFrame left = frame_on({0, 1}, {{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"a", ints({10, 20})}, {"b", ints({30, 40})}});
  for (ArithOp op : {ArithOp::add, ArithOp::pow}) {
    EXPECT_EQ(testing::rejection_of([&] { frame_arith(left, right, op); }),
              "cannot reindex on an axis with duplicate labels");
    EXPECT_EQ(testing::rejection_of([&] { frame_arith(right, left, op); }),
              "cannot reindex on an axis with duplicate labels");
  }
}

TEST(FrameArithRoutes, FramesWithoutColumnsKeepTheRouteRows) {
  const DataFrame a = frame_on({0, 1}, {});
  EXPECT_EQ(rows_of(frame_arith(a, frame_on({0, 1}, {}), ArithOp::sub)), (Rows{0, 1}));
  const DataFrame joined = frame_arith(a, frame_on({1, 2}, {}), ArithOp::sub);
  EXPECT_EQ(rows_of(joined), (Rows{0, 1, 2}));
  EXPECT_TRUE(names_of(joined).empty());
}

TEST(FrameArithRoutes, AColumnErrorEndsTheOperation) {
  const Column text = columnar::column_from_scalars({Scalar::utf8("s"), Scalar::utf8("t")});
  const DataFrame left = frame_on({0, 1}, {{"x", ints({1, 2})}, {"t", text}});
  EXPECT_NE(testing::error_of([&] { frame_arith(left, left, ArithOp::sub); }), "no error");
}

}  // namespace frame_arith_ops_test_local
}  // namespace qv::frame
