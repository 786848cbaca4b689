#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/frame_arith.h"
#include "frame/binary/frame_logical.h"
#include "frame/model/column_labels.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::ints;
using types::Scalar;

Column int_with_missing() { return columnar::column_from_scalars({Scalar::int64(1), Scalar::null()}); }

TEST(ColumnNumpyKind, FollowsDtypeAndMissingRows) {
  EXPECT_EQ(column_numpy_kind(columnar::column_from_bool_vec({1, 0})), 'b');
  EXPECT_EQ(column_numpy_kind(ints({1, 2})), 'i');
  EXPECT_EQ(column_numpy_kind(int_with_missing()), 'f');
  EXPECT_EQ(column_numpy_kind(columnar::column_from_f64_vec({1.0})), 'f');
  EXPECT_EQ(column_numpy_kind(columnar::column_from_timedelta_vec_with_validity({1}, columnar::validity_new_all_valid(1))), 'm');
  EXPECT_EQ(column_numpy_kind(columnar::column_from_datetime_vec({1})), 'M');
  EXPECT_EQ(column_numpy_kind(columnar::column_from_scalars({Scalar::boolean(true), Scalar::null()})), 'O');
  EXPECT_EQ(column_numpy_kind(columnar::column_object_from_scalars({Scalar::utf8("x")})), 'O');
}

TEST(ColumnLogical, MissingValuesStayMissingAndOthersAreRefused) {
  LogicalOperand three = logical_operand_of(Scalar::int64(3));
  LogicalColumnResult r = column_logical_scalar(int_with_missing(), three, LogicalOp::Or);
  ASSERT_TRUE(r.column);
  const auto values = columnar::column_values(*r.column);
  EXPECT_EQ(values[0].as_int64(), 3);
  EXPECT_TRUE(values[1].is_missing());

  LogicalColumnResult refused =
      column_logical_pair(columnar::column_from_bool_vec({1}), columnar::column_from_f64_vec({1.5}), LogicalOp::Xor);
  EXPECT_FALSE(refused.column);
  EXPECT_EQ(refused.type_error, "unsupported operand type(s) for ^: 'bool' and 'float'");
}

TEST(FrameScalarArith, ColumnParallelResultEqualsColumnByColumn) {
  // 8 columns x 4096 rows passes the column fan-out's size gate.
  std::vector<std::pair<std::string, Column>> pairs;
  for (int c = 0; c < 8; ++c) {
    std::vector<std::int64_t> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int64_t>(i) * (c + 1) - 1000;
    pairs.emplace_back("c" + std::to_string(c), ints(std::move(v)));
  }
  DataFrame frame = frame_of(std::move(pairs));
  const DataFrame result = frame_scalar_arith(frame, Scalar::int64(7), ArithOp::floordiv, false);
  for (std::uint64_t c = 0; c < 8; ++c) {
    const Column expected = column_with_scalar_arith(*frame_column_at(frame, c), Scalar::int64(7), ArithOp::floordiv, false);
    EXPECT_EQ(testing::column_values(result, c), (std::vector<std::int64_t>(columnar::column_i64_slice(expected)->begin(),
                                                                            columnar::column_i64_slice(expected)->end())));
  }
}

TEST(FrameArithSameLabels, RepeatedNamesPairByPosition) {
  DataFrame left = frame_of({{"a", ints({1, 2})}, {"a", ints({10, 20})}});
  DataFrame right = frame_of({{"a", ints({100, 200})}, {"a", ints({1000, 2000})}});
  ASSERT_TRUE(frames_share_labels(left, right));
  DataFrame sum = frame_arith_same_labels(left, right, ArithOp::add);
  EXPECT_EQ(testing::column_values(sum, 0), (std::vector<std::int64_t>{101, 202}));
  EXPECT_EQ(testing::column_values(sum, 1), (std::vector<std::int64_t>{1010, 2020}));
  EXPECT_FALSE(frames_share_labels(left, frame_of({{"a", ints({1, 2})}, {"b", ints({1, 2})}})));
}

TEST(ScalarToColumn, NaNGivesAnAllMissingFloatColumn) {
  const Column c = scalar_to_column(Scalar::null(types::NullKind::NaN), 3);
  EXPECT_TRUE(c.dtype().is(types::DTypeKind::Float64));
  EXPECT_EQ(columnar::column_len(c), 3u);
  for (const Scalar& v : columnar::column_values(c)) EXPECT_TRUE(v.is_missing());
}

}  // namespace
}  // namespace qv::frame
