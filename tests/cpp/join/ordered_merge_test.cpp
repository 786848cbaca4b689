#include "join/ordered_merge.h"

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "join_test_support.h"

namespace qv::join {
namespace {
namespace ordered_merge_test_local {

using namespace testing;
using frame::DataFrame;
using types::DTypeKind;
using Names = std::vector<std::string>;

DTypeKind kind_at(const DataFrame& f, std::uint64_t j) { return frame::frame_column_at(f, j)->dtype().kind(); }

DataFrame left_t() { return frame_of({{"t", ints({1, 3})}, {"a", ints({10, 30})}}); }
DataFrame right_t() { return frame_of({{"t", ints({2})}, {"b", ints({20})}}); }

TEST(MergeOrdered, OuterInKeyOrderWithoutFill) {
  const DataFrame out = merge_ordered_frames(left_t(), right_t(), {"t"}, std::nullopt);
  EXPECT_EQ(frame::frame_column_names_owned(out), (Names{"t", "a", "b"}));
  EXPECT_EQ(col(out, 0), "1 2 3");
  EXPECT_EQ(col(out, 1), "10 NaN 30");
  EXPECT_EQ(col(out, 2), "NaN 20 NaN");
  EXPECT_EQ(kind_at(out, 1), DTypeKind::Float64);
}

TEST(MergeOrdered, FfillRestoresIntegersOnlyWhereNoGapIsLeft) {
  const DataFrame out = merge_ordered_frames(left_t(), right_t(), {"t"}, std::string("ffill"));
  EXPECT_EQ(col(out, 1), "10 10 30");
  EXPECT_EQ(kind_at(out, 1), DTypeKind::Int64);
  EXPECT_EQ(col(out, 2), "NaN 20 20");
  EXPECT_EQ(kind_at(out, 2), DTypeKind::Float64);
}

TEST(MergeOrdered, SuffixedColumnsCastBackToTheirOwnSide) {
  const DataFrame l = frame_of({{"k", ints({1, 3})}, {"v", ints({10, 30})}, {"w", floats({1.0, 3.0})}});
  const DataFrame r = frame_of({{"k", ints({1, 2})},
                                {"v", of(DTypeKind::Bool, {Scalar::boolean(true), Scalar::boolean(false)})},
                                {"w", floats({5.0, 6.0})}});
  const DataFrame out = merge_ordered_frames(l, r, {"k"}, std::string("ffill"));
  EXPECT_EQ(frame::frame_column_names_owned(out), (Names{"k", "v_x", "w_x", "v_y", "w_y"}));
  EXPECT_EQ(kind_at(out, 1), DTypeKind::Int64);
  EXPECT_EQ(col(out, 1), "10 10 30");
  EXPECT_EQ(kind_at(out, 2), DTypeKind::Float64);
  EXPECT_EQ(kind_at(out, 3), DTypeKind::Bool);
  EXPECT_EQ(col(out, 3), "True False False");
  EXPECT_EQ(kind_at(out, 4), DTypeKind::Float64);
}

TEST(MergeOrdered, FillMethodCheckedOnlyAfterTheMerge) {
  for (const char* bad : {"bfill", "FFILL", "pad", ""}) {
    EXPECT_EQ(rejection_of([&] { merge_ordered_frames(left_t(), right_t(), {"t"}, std::string(bad)); }),
              std::string("merge_ordered: fill_method must be 'ffill' or None, got '") + bad + "'");
  }
  const std::string missing_key =
      rejection_of([&] { merge_ordered_frames(left_t(), right_t(), {"zz"}, std::string("bfill")); });
  EXPECT_EQ(missing_key, rejection_of([&] { merge_ordered_frames(left_t(), right_t(), {"zz"}, std::nullopt); }));
  EXPECT_EQ(missing_key.find("fill_method"), std::string::npos);
}

}  // namespace ordered_merge_test_local
}  // namespace
}  // namespace qv::join
