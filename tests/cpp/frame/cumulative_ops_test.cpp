// Running values, differences, column shifts and fractional changes in the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "columnar/cast/cast.h"
#include "frame/missing/shift_change_ops.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/cumulative_ops.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using namespace testing;
using types::DTypeKind;
using types::Scalar;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();


Column floats(std::vector<double> v) { return columnar::column_from_f64_vec_nan_scan(std::move(v)); }

TEST(CumulativeOpsLaggedPosition, NeverWrapsAtTheEndsOfTheRange) {
  struct Case {
    std::uint64_t i, n;
    std::int64_t periods;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {0, 3, 0, 0},        {2, 3, 1, 1},      {0, 3, 1, std::nullopt}, {0, 3, -1, 1},
      {2, 3, -1, std::nullopt}, {0, 3, kMin, std::nullopt}, {2, 3, kMax, std::nullopt},
      {0, 1, kMin, std::nullopt}, {5, 3, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lagged_position(c.i, c.n, c.periods), c.want) << c.i << " " << c.n << " " << c.periods;
}

TEST(CumulativeOpsSeries, SkipnaOffFillsFromTheFirstMissingValue) {
  const Series s = series_of(floats({1.0, kNaN, 2.0}));
  for (const auto op : {CumOp::Sum, CumOp::Prod, CumOp::Max, CumOp::Min}) {
    EXPECT_EQ(values_of(series_cumulative(s, op, false)), "1,NaN,NaN");
  }
  EXPECT_EQ(values_of(series_cumulative(series_of(floats({kNaN, 1.0})), CumOp::Sum, false)), "NaN,NaN");
  EXPECT_EQ(values_of(series_cumsum(s, true)), "1,NaN,3");
  EXPECT_EQ(labels_of(series_cumsum(s, true)), "0,1,2");
}

TEST(CumulativeOpsSeries, TypedAndScalarPathsByDtype) {
  EXPECT_EQ(values_of(series_cumsum(series_of(ints({kMax, 1})), true)), fmt::format("{},{}", kMax, kMin));
  EXPECT_EQ(series_cumsum(series_of(ints({1, 2})), true).values.dtype().kind(), DTypeKind::Int64);
  const Series bools = series_of(columnar::column_from_bool_vec({1, 0, 1}));
  EXPECT_EQ(values_of(series_cumsum(bools, true)), "1,1,2");
  EXPECT_EQ(values_of(series_cumprod(bools, true)), "1,0,0");
  EXPECT_EQ(values_of(series_cummin(bools, true)), "True,False,False");
  const Series texts = series_of(objects({Scalar::utf8("b"), Scalar::utf8("a"), Scalar::null(), Scalar::utf8("c")}));
  EXPECT_EQ(values_of(series_cummax(texts, true)), "b,b,NaN,c");
  EXPECT_EQ(values_of(series_cummin(texts, true)), "b,a,NaN,a");
  EXPECT_EQ(values_of(series_cumsum(texts, true)), "b,ba,NaN,bac");
  EXPECT_NE(rejection_of([&] { series_cumprod(texts, true); }), "no error");
  const Series mixed = series_of(objects({Scalar::int64(1), Scalar::utf8("x")}));
  EXPECT_EQ(error_of([&] { series_cumsum(mixed, true); }), "value x has non-numeric dtype Utf8");
  const Series masked = series_of(columnar::column_astype(ints({1, 2}), types::DType(DTypeKind::Int64Nullable)));
  EXPECT_EQ(series_cummax(masked, true).values.dtype().kind(), DTypeKind::Int64Nullable);
}

TEST(CumulativeOpsSeries, EmptySeriesTakeTheirDtypeAnswer) {
  const Series empty_bool = series_of(columnar::column_from_bool_vec({}));
  EXPECT_EQ(series_cumsum(empty_bool, true).values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(series_cummax(empty_bool, true).values.dtype().kind(), DTypeKind::Bool);
  const Series empty_masked = series_of(columnar::column_astype(columnar::column_from_bool_vec({}),
                                                                types::DType(DTypeKind::BoolNullable)));
  EXPECT_EQ(series_cumprod(empty_masked, true).values.dtype().kind(), DTypeKind::Int64Nullable);
  EXPECT_EQ(series_cummin(empty_masked, true).values.dtype().kind(), DTypeKind::BoolNullable);
}

TEST(CumulativeOpsFrame, RowAxisMatchesEachColumnsSeriesAndColumnAxisRunsAlongRows) {
  std::vector<double> a(9000), b(9000);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<double>(i % 17) - 8.0;
    b[i] = i % 5 == 0 ? kNaN : static_cast<double>(i % 7);
  }
  const DataFrame big = frame_of({{"a", floats(a)}, {"b", floats(b)}});
  const DataFrame rows = frame_cummax_rows(big, false);
  for (std::uint64_t j = 0; j < 2; ++j)
    EXPECT_EQ(values_of(frame_column_series_at(rows, j)),
              values_of(series_cummax(frame_column_series_at(big, j), false)));

  const DataFrame small = frame_of({{"a", floats({1.0, -0.0})}, {"b", floats({kNaN, 2.0})}, {"c", ints({2, 3})}});
  const DataFrame across = frame_cumulative_columns(small, CumOp::Sum, true);
  EXPECT_EQ(names_of(across), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(values_of(frame_column_series_at(across, 1)), "NaN,2");
  EXPECT_EQ(values_of(frame_column_series_at(across, 2)), "3,5");
  const DataFrame stopped = frame_cumulative_columns(small, CumOp::Sum, false);
  EXPECT_EQ(values_of(frame_column_series_at(stopped, 2)), "NaN,5");
  const std::vector<std::string> every{"a", "b", "c"};
  const DataFrame none = frame_drop_columns(small, every);
  for (const auto& r : {frame_cumsum_columns(none, true), frame_cumsum_rows(none, true)}) {
    EXPECT_EQ(frame_shape(r), std::make_pair(std::uint64_t{2}, std::uint64_t{0}));
  }
}

TEST(CumulativeOpsShift, ColumnShiftsKeepLabelsAndFill) {
  const DataFrame f = frame_of({{"a", floats({1.0, 2.0})}, {"b", floats({3.0, 4.0})}, {"a", ints({5, 6})}});
  const DataFrame right = frame_shift_columns(f, 1);
  EXPECT_EQ(names_of(right), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(values_of(frame_column_series_at(right, 0)), "NaN,NaN");
  EXPECT_EQ(values_of(frame_column_series_at(right, 2)), "3,4");
  const DataFrame filled = frame_shift_columns_fill(f, -1, Scalar::int64(0));
  EXPECT_EQ(values_of(frame_column_series_at(filled, 2)), "0,0");
  EXPECT_EQ(kind_at(filled, 2), DTypeKind::Int64);
  EXPECT_EQ(kind_at(filled, 1), DTypeKind::Int64);
  const DataFrame all_gone = frame_shift_columns(f, kMin);
  for (std::uint64_t j = 0; j < 3; ++j) EXPECT_EQ(values_of(frame_column_series_at(all_gone, j)), "NaN,NaN");
}

TEST(CumulativeOpsChange, DiffAndPctChangeAlongBothAxes) {
  const DataFrame f = frame_of({{"a", ints({1, 2, 4})}, {"b", floats({2.0, kNaN, 8.0})}});
  EXPECT_EQ(values_of(frame_column_series_at(frame_diff(f, 1), 0)), "NaN,1,2");
  EXPECT_EQ(values_of(frame_column_series_at(frame_diff_rows(f, 1), 1)), "1,NaN,4");
  EXPECT_EQ(values_of(frame_column_series_at(frame_pct_change_rows(f, 1, "pad", std::nullopt), 1)), "NaN,0,3");
  EXPECT_EQ(values_of(frame_column_series_at(frame_pct_change_rows(f, 1, std::nullopt, std::nullopt), 1)),
            "NaN,NaN,NaN");
  EXPECT_EQ(values_of(frame_column_series_at(frame_pct_change_columns(f, 1), 1)), "1,0,1");
  const Series gaps = series_of(floats({1.0, kNaN, kNaN, 4.0}));
  EXPECT_EQ(values_of(series_pct_change(gaps, 1, "ffill", 1)), "NaN,0,NaN,NaN");
  EXPECT_EQ(values_of(series_pct_change(gaps, -1, "backfill", std::nullopt)), "-0.75,0,0,NaN");
  EXPECT_EQ(rejection_of([&] { series_pct_change(gaps, 1, "Pad", std::nullopt); }),
            "fill_method must be one of ['ffill', 'pad', 'bfill', 'backfill'], got 'Pad'");
  EXPECT_EQ(values_of(series_pct_change(series_of(floats({0.0, 2.0, 0.0, 0.0})), 1, std::nullopt, std::nullopt)),
            "NaN,inf,-1,NaN");
}

}  // namespace
}  // namespace qv::frame
