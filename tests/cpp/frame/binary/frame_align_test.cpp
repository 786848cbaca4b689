#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/binary/frame_align.h"
#include "frame/model/frame_error.h"
#include "frame/window/reindex_column.h"
#include "frame_arith_ops_test_support.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace frame_align_test_local {

using arith_testing::cells;
using arith_testing::floats;
using arith_testing::frame_on;
using testing::names_of;
using arith_testing::rows_of;
using index::JoinHow;
using std::nullopt;
using testing::ints;
using types::DTypeKind;

using Names = std::vector<std::string>;

TEST(FrameAlign, EqualColumnListsKeepTheirOrderAndData) {
  const DataFrame left = frame_on({0, 1}, {{"b", ints({1, 2})}, {"a", floats({3, nullopt})}});
  const DataFrame right = frame_on({0, 1}, {{"b", ints({5, 6})}, {"a", floats({7, 8})}});
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
  EXPECT_EQ(names_of(l), (Names{"b", "a"}));
  EXPECT_EQ(names_of(r), (Names{"b", "a"}));
  EXPECT_EQ(cells(l, 1), (arith_testing::Cells{3, nullopt}));
  EXPECT_EQ(cells(r, 0), (arith_testing::Cells{5, 6}));
  EXPECT_EQ(rows_of(l), (std::vector<std::int64_t>{0, 1}));
}

TEST(FrameAlign, ColumnUnionIsSortedForOuterAndInLeftOrderOtherwise) {
  const DataFrame left = frame_on({0, 1}, {{"b", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"c", ints({5, 6})}, {"a", ints({7, 8})}});
  {
    const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
    EXPECT_EQ(names_of(l), (Names{"a", "b", "c"}));
    EXPECT_EQ(names_of(r), (Names{"a", "b", "c"}));
    // A column the frame lacks is all missing there.
    EXPECT_EQ(cells(l, 2), (arith_testing::Cells{nullopt, nullopt}));
    EXPECT_EQ(testing::kind_at(l, 2), DTypeKind::Float64);
    EXPECT_EQ(cells(r, 1), (arith_testing::Cells{nullopt, nullopt}));
    EXPECT_EQ(cells(r, 0), (arith_testing::Cells{7, 8}));
  }
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Left);
  EXPECT_EQ(names_of(l), (Names{"b", "a", "c"}));
  EXPECT_EQ(names_of(r), (Names{"b", "a", "c"}));
}

TEST(FrameAlign, RowsOfTheJoinAreMissingWhereAFrameLacksThem) {
  const DataFrame left = frame_on({1, 2}, {{"x", ints({10, 20})}});
  const DataFrame right = frame_on({3, 2}, {{"x", ints({30, 21})}});
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
  EXPECT_EQ(rows_of(l), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(rows_of(r), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(cells(l, 0), (arith_testing::Cells{10, 20, nullopt}));
  EXPECT_EQ(cells(r, 0), (arith_testing::Cells{nullopt, 21, 30}));

  const auto [il, ir] = align_frame_rows(left, right, JoinHow::Inner);
  EXPECT_EQ(rows_of(il), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(cells(ir, 0), (arith_testing::Cells{21}));
}

TEST(FrameAlign, EqualRowIndexesThatRepeatALabelKeepTheirRows) {
  const DataFrame left = frame_on({7, 7, 1}, {{"x", ints({1, 2, 3})}});
  const DataFrame right = frame_on({7, 7, 1}, {{"x", ints({4, 5, 6})}});
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
  EXPECT_EQ(rows_of(l), (std::vector<std::int64_t>{7, 7, 1}));
  EXPECT_EQ(cells(l, 0), (arith_testing::Cells{1, 2, 3}));
  EXPECT_EQ(cells(r, 0), (arith_testing::Cells{4, 5, 6}));
}

TEST(FrameAlign, MultiIndexRecordsAreNotCarried) {
  DataFrame left = frame_on({0, 1}, {{"a", ints({1, 2})}, {"b", ints({3, 4})}});
  left.column_multiindex = index::multiindex_from_arrays(
      {{types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")},
       {types::IndexLabel::utf8("u"), types::IndexLabel::utf8("v")}});
  const auto [l, r] = align_frame_rows(left, left, JoinHow::Outer);
  EXPECT_FALSE(l.column_multiindex.has_value());
  EXPECT_FALSE(r.column_multiindex.has_value());
  EXPECT_FALSE(l.row_multiindex.has_value());
}

TEST(FrameAlign, RepeatedLabelsPairByPositionOrAreRefused) {
  const DataFrame left = frame_on({0, 1}, {{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame right = frame_on({0, 1}, {{"a", ints({5, 6})}, {"a", ints({7, 8})}});
  // Same lists: every namesake keeps its own column.
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
  EXPECT_EQ(names_of(l), (Names{"a", "a"}));
  EXPECT_EQ(cells(l, 1), (arith_testing::Cells{3, 4}));
  EXPECT_EQ(cells(r, 0), (arith_testing::Cells{5, 6}));
  EXPECT_EQ(cells(r, 1), (arith_testing::Cells{7, 8}));

  // Lists that differ cannot be aligned by a repeated label, on either side.
  const DataFrame other = frame_on({0, 1}, {{"a", ints({5, 6})}, {"c", ints({7, 8})}});
  for (JoinHow how : {JoinHow::Outer, JoinHow::Left}) {
    EXPECT_EQ(testing::rejection_of([&] { align_frame_rows(left, other, how); }),
              "cannot reindex on an axis with duplicate labels");
    EXPECT_EQ(testing::rejection_of([&] { align_frame_rows(other, left, how); }),
              "cannot reindex on an axis with duplicate labels");
  }
  try {
    align_frame_rows(left, other, JoinHow::Outer);
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::CompatibilityRejected);
    EXPECT_EQ(e.category(), ErrorCategory::ValueError);
  }
}

TEST(FrameAlign, UnionKeepsTypedColumnLabels) {
  // Integer column labels 0, 1 on the left (a range) and 1, 2 on the right.
  DataFrame left = frame_on({0}, {{"0", ints({1})}, {"1", ints({2})}});
  left.columns = column_labels_range(0, 2);
  DataFrame right = frame_on({0}, {{"1", ints({3})}, {"2", ints({4})}});
  merge_column_label_map(right.columns, std::vector<types::IndexLabel>{types::IndexLabel::int64(1),
                                                                         types::IndexLabel::int64(2)});
  const auto [l, r] = align_frame_rows(left, right, JoinHow::Outer);
  EXPECT_EQ(names_of(l), (Names{"0", "1", "2"}));
  for (const char* n : {"0", "1", "2"}) {
    EXPECT_TRUE(frame_column_label(l, n).is(types::IndexLabelKind::Int64)) << n;
    EXPECT_TRUE(frame_column_label(r, n).is(types::IndexLabelKind::Int64)) << n;
  }
}

TEST(ReindexColumnByPositions, GathersChecksAndFillsAbsentColumns) {
  const Column c = ints({1, 2, 3});
  const std::vector<std::int64_t> p = {2, -1, 0};
  const Column out = reindex_column_by_positions(3, &c, p);
  EXPECT_EQ(columnar::column_values(out)[0].as_int64(), 3);
  EXPECT_TRUE(columnar::column_values(out)[1].is_missing());
  const Column none = reindex_column_by_positions(2, nullptr, std::vector<std::int64_t>{0, 1});
  EXPECT_TRUE(none.dtype().is(DTypeKind::Float64));
  EXPECT_FALSE(columnar::validity_is_valid(none.validity(), 0));
  EXPECT_THROW(reindex_column_by_positions(1, &c, std::vector<std::int64_t>{3}), qv::Panic);
  EXPECT_THROW(reindex_column_by_positions(2, &c, std::vector<std::int64_t>{0}), qv::Panic);
}

}  // namespace frame_align_test_local
}  // namespace qv::frame
