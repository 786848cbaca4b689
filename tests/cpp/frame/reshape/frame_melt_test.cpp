#include <gtest/gtest.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/reshape/frame_melt.h"
#include "frame/reshape/frame_pivot.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::ints;
using testing::names_of;
using types::DTypeKind;
using types::Scalar;

TEST(FrameFromColumnsAndIndex, InfersDtypesAndChecksLengths) {
  DataFrame f = frame_from_columns_and_index(
      {{"a", {Scalar::int64(1), Scalar::int64(2)}}, {"b", {Scalar::utf8("x"), Scalar::null()}}}, std::nullopt);
  EXPECT_EQ(names_of(f), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(testing::kind_at(f, 0), DTypeKind::Int64);
  EXPECT_EQ(frame_row_count(f), 2u);
  EXPECT_THROW(frame_from_columns_and_index({{"a", {Scalar::int64(1)}}, {"b", {}}}, std::nullopt), FrameError);
  EXPECT_THROW(frame_from_columns_and_index({{"a", {Scalar::int64(1)}}}, index::default_range_index(2)), FrameError);
}

TEST(FrameFromColumnsAndIndex, NoEntriesTakeTheIndexLength) {
  DataFrame f = frame_from_columns_and_index({}, index::default_range_index(3));
  EXPECT_EQ(frame_shape(f), (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
}

TEST(FrameMelt, UnknownNamesAreRejected) {
  DataFrame f = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  EXPECT_NE(testing::rejection_of([&] { frame_melt(f, {"zz"}, {}, std::nullopt, std::nullopt); }).find("missing column: zz"),
            std::string::npos);
}

TEST(FramePivot, DuplicatePairsAreRejected) {
  DataFrame f = frame_of({{"i", ints({1, 1})}, {"c", ints({2, 2})}, {"v", ints({3, 4})}});
  EXPECT_NE(testing::rejection_of([&] { frame_pivot(f, "i", "c", "v"); }).find("duplicate entries"), std::string::npos);
}

}  // namespace
}  // namespace qv::frame
