#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/binary/frame_arith_fill.h"
#include "frame_arith_ops_test_support.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace frame_arith_ops_fill_test_local {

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
using testing::kNaN;
using types::DTypeKind;
using types::Scalar;

using Names = std::vector<std::string>;
using Rows = std::vector<std::int64_t>;

TEST(FrameArithFill, OneSidedGapsTakeTheFillValue) {
  // Rows 0 and 1 on the left, 1 and 2 on the right; column c only on the right.
  const DataFrame left = frame_on({0, 1}, {{"a", floats({1, nullopt})}, {"b", floats({kNaN, 5})}});
  const DataFrame right = frame_on({1, 2}, {{"a", floats({nullopt, 7})}, {"c", floats({2, nullopt})}});
  const DataFrame diff = frame_sub_fill(left, right, 10);
  EXPECT_EQ(rows_of(diff), (Rows{0, 1, 2}));
  EXPECT_EQ(names_of(diff), (Names{"a", "b", "c"}));
  // a: 1 - fill; missing on both sides; fill - 7.
  EXPECT_EQ(cells(diff, 0), (Cells{-9, nullopt, 3}));
  // b: NaN counts as missing; 5 - fill; no b on either side.
  EXPECT_EQ(cells(diff, 1), (Cells{nullopt, -5, nullopt}));
  // c: fill - 2 where the left lacks the column; a missing value stays missing.
  EXPECT_EQ(cells(diff, 2), (Cells{nullopt, 8, nullopt}));
}

TEST(FrameArithFill, SameShapeRouteReadsThroughTheAlignment) {
  const DataFrame left = frame_on({0, 1}, {{"a", floats({1, kNaN})}, {"b", ints({1, 2})}});
  const DataFrame right = frame_on({2, 1}, {{"a", floats({3, 4})}, {"b", ints({5, 6})}});
  const DataFrame sum = frame_add_fill(left, right, 100);
  EXPECT_EQ(rows_of(sum), (Rows{0, 1, 2}));
  EXPECT_EQ(names_of(sum), (Names{"a", "b"}));
  EXPECT_EQ(cells(sum, 0), (Cells{101, 104, 103}));
  // Int64 on different rows: Float64, filled where a side lacks the row.
  EXPECT_EQ(kind_at(sum, 1), DTypeKind::Float64);
  EXPECT_EQ(cells(sum, 1), (Cells{101, 8, 105}));
}

TEST(FrameArithFill, CompleteInt64PairsOnEqualRowsKeepIntegers) {
  struct Case {
    DataFrame (*member)(const DataFrame&, const DataFrame&, double);
    Cells expected;
    DTypeKind kind;
  };
  const std::vector<Case> cases = {
      {frame_add_fill, {5, -5}, DTypeKind::Int64},      {frame_sub_fill, {9, -9}, DTypeKind::Int64},
      {frame_mul_fill, {-14, -14}, DTypeKind::Int64},   {frame_mod_fill, {-1, 1}, DTypeKind::Int64},
      {frame_floordiv_fill, {-4, -4}, DTypeKind::Int64}, {frame_div_fill, {-3.5, -3.5}, DTypeKind::Float64},
  };
  const DataFrame left = frame_on({0, 1}, {{"x", ints({7, -7})}});
  const DataFrame right = frame_on({0, 1}, {{"x", ints({-2, 2})}});
  for (const Case& c : cases) {
    const DataFrame r = c.member(left, right, 0);
    EXPECT_EQ(kind_at(r, 0), c.kind);
    EXPECT_EQ(cells(r, 0), c.expected);
  }
}

TEST(FrameArithFill, DivisionByZeroGivesMissingOrInfinity) {
  const DataFrame left = frame_on({0, 1}, {{"x", floats({5, -5})}});
  const DataFrame right = frame_on({0, 1}, {{"x", floats({0, nullopt})}});
  EXPECT_EQ(cells(frame_mod_fill(left, right, 0), 0), (Cells{nullopt, nullopt}));
  EXPECT_EQ(cells(frame_floordiv_fill(left, right, 0), 0), (Cells{kInf, -kInf}));
  EXPECT_EQ(cells(frame_div_fill(left, right, 0), 0), (Cells{kInf, -kInf}));
}

TEST(FrameArithFill, NonNumericColumnsAreRefusedByName) {
  const Column text = columnar::column_from_scalars({Scalar::utf8("s"), Scalar::utf8("u")});
  const Column flags = columnar::column_from_bool_vec({1, 0});
  const Column stamps = columnar::column_from_datetime_vec({1, 2});
  for (const Column& odd : {text, flags, stamps}) {
    const DataFrame left = frame_on({0, 1}, {{"n", ints({1, 2})}, {"t", odd}});
    const DataFrame right = frame_on({0, 1}, {{"n", ints({1, 2})}, {"t", odd}});
    EXPECT_EQ(testing::rejection_of([&] { frame_add_fill(left, right, 0); }),
              "DataFrame arithmetic with fill_value over the non-numeric column 't' is not implemented");
    // Only in one frame, and not first in label order.
    const DataFrame other = frame_on({0, 1}, {{"a", ints({1, 2})}});
    EXPECT_EQ(testing::rejection_of([&] { frame_mul_fill(other, left, 0); }),
              "DataFrame arithmetic with fill_value over the non-numeric column 't' is not implemented");
  }
}

TEST(FrameArithFill, FramesWithoutColumnsGiveTheJoinedRows) {
  const DataFrame r = frame_add_fill(frame_on({0, 1}, {}), frame_on({2}, {}), 0);
  EXPECT_EQ(rows_of(r), (Rows{0, 1, 2}));
  EXPECT_TRUE(names_of(r).empty());
}

TEST(FrameArithFill, RepeatedLabelsPairByPositionOrAreRefused) {
  const DataFrame left = frame_on({0, 1}, {{"a", ints({1, 2})}, {"a", floats({nullopt, 4})}});
  const DataFrame right = frame_on({1, 0}, {{"a", ints({20, 10})}, {"a", floats({40, nullopt})}});
  const DataFrame sum = frame_add_fill(left, right, 0);
  EXPECT_EQ(names_of(sum), (Names{"a", "a"}));
  EXPECT_EQ(cells(sum, 0), (Cells{11, 22}));
  EXPECT_EQ(cells(sum, 1), (Cells{nullopt, 44}));
  // The general route (a row MultiIndex) pairs them by position too.
  DataFrame hier = left;
  hier.row_multiindex = index::multiindex_from_arrays(
      {{types::IndexLabel::int64(0), types::IndexLabel::int64(1)}, {types::IndexLabel::utf8("p"), types::IndexLabel::utf8("q")}});
  const DataFrame general = frame_add_fill(hier, right, 0);
  EXPECT_EQ(names_of(general), (Names{"a", "a"}));
  EXPECT_EQ(cells(general, 0), (Cells{11, 22}));
  EXPECT_EQ(cells(general, 1), (Cells{nullopt, 44}));

  const DataFrame different = frame_on({0, 1}, {{"a", ints({1, 2})}, {"b", ints({1, 2})}});
  EXPECT_EQ(testing::rejection_of([&] { frame_add_fill(left, different, 0); }),
            "cannot reindex on an axis with duplicate labels");
}

}  // namespace frame_arith_ops_fill_test_local
}  // namespace qv::frame
