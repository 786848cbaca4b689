#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/reductions/order_stats.h"
#include "frame/reductions/series_order_stats.h"
#include "frame/reductions/series_quantile.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace order_series_kernels_test_local {

using testing::kNaN;
using testing::rejection_of;
using types::Scalar;
using types::ScalarTag;
using M = QuantileInterpolation;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(OrderSeriesKernels, FloatQuantilesByMethodFromSelectionAndSorted) {
  struct Case {
    std::vector<double> values;
    double q;
    M method;
    double expected;
  };
  const std::vector<Case> cases{
      {{1, 2, 3, 4}, 0.5, M::Linear, 2.5},      {{1, 2, 3, 4}, 0.5, M::Lower, 2.0},
      {{1, 2, 3, 4}, 0.5, M::Higher, 3.0},      {{1, 2, 3, 4}, 0.5, M::Nearest, 3.0},
      {{1, 2, 3, 4}, 0.5, M::Midpoint, 2.5},    {{1, 2, 3, 4, 5, 6}, 0.3, M::Nearest, 3.0},
      {{6, 5, 4, 3, 2, 1}, 0.1, M::Nearest, 1.0}, {{3, 1, 2}, 0.5, M::Linear, 2.0},
      {{3, 1, 2}, 0.5, M::Midpoint, 2.0},       {{4, 3, 2, 1}, 0.1, M::Linear, 1.3},
      {{9}, 0.7, M::Higher, 9.0},
  };
  for (const Case& c : cases) {
    std::vector<double> sorted = c.values;
    sort_f64_ascending(sorted);
    std::vector<double> buffer = c.values;
    EXPECT_EQ(quantile_f64_select(buffer, c.method, lerp_f64, c.q), c.expected) << c.q;
    EXPECT_EQ(sorted_quantile_interp(sorted, c.method, lerp_f64, c.q), c.expected) << c.q;
  }
  // Linear agrees bit for bit with the describe kernels on random data.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> real(-50, 50);
  std::vector<double> values(101);
  for (double& v : values) v = real(rng);
  std::vector<double> sorted = values;
  sort_f64_ascending(sorted);
  for (const double q : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0}) {
    std::vector<double> buffer = values;
    EXPECT_EQ(bits(quantile_f64_select(buffer, M::Linear, lerp_f64, q)), bits(sorted_quantile_f64(sorted, q)));
  }
}

TEST(OrderSeriesKernels, Float32DifferenceRoundsTheStep) {
  EXPECT_EQ(lerp_f32_diff(16777216.0, 16777217.0, 0.25), 16777216.0);
  EXPECT_EQ(lerp_f64(16777216.0, 16777217.0, 0.25), 16777216.25);
}

TEST(OrderSeriesKernels, IntegerAndTimedeltaQuantiles) {
  struct Case {
    std::vector<std::int64_t> values;
    double q;
    M method;
    Scalar expected;
  };
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::int64_t small = std::numeric_limits<std::int64_t>::min();
  const std::vector<Case> cases{
      {{0, 10}, 0.25, M::Linear, Scalar::float64(2.5)},
      {{0, 10}, 0.25, M::Nearest, Scalar::int64(0)},
      {{0, 10}, 0.25, M::Higher, Scalar::int64(10)},
      {{0, 10}, 0.25, M::Lower, Scalar::int64(0)},
      {{0, 10}, 0.25, M::Midpoint, Scalar::float64(5.0)},
      {{3, 1, 2}, 0.5, M::Linear, Scalar::float64(2.0)},
      {{3, 1, 2}, 0.5, M::Nearest, Scalar::int64(2)},
      // The two ends are 2^64 - 1 apart: the difference must not wrap.
      {{small, big}, 0.5, M::Midpoint, Scalar::float64(0.0)},
      {{small, big}, 1.0, M::Linear, Scalar::float64(9223372036854775807.0)},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> buffer = c.values;
    const Scalar r = quantile_i64_select(buffer, c.method, c.q);
    EXPECT_EQ(r.tag(), c.expected.tag()) << c.q;
    if (r.tag() == ScalarTag::Int64) EXPECT_EQ(r.as_int64(), c.expected.as_int64());
    if (r.tag() == ScalarTag::Float64) EXPECT_EQ(r.as_f64(), c.expected.as_f64());
  }
  std::vector<std::int64_t> td{0, 3};
  EXPECT_EQ(quantile_timedelta_select(td, M::Linear, 0.5).as_timedelta_ns(), 1);
  std::vector<std::int64_t> neg{0, -3};
  EXPECT_EQ(quantile_timedelta_select(neg, M::Linear, 0.5).as_timedelta_ns(), -1);
  // The smallest real duration stays a duration: it must not come back as NaT.
  std::vector<std::int64_t> lowest{types::kNaT + 1, types::kNaT + 1};
  EXPECT_EQ(quantile_timedelta_select(lowest, M::Linear, 0.5).as_timedelta_ns(), types::kNaT + 1);
  std::vector<std::int64_t> one{5};
  EXPECT_EQ(quantile_timedelta_select(one, M::Nearest, 0.5).as_timedelta_ns(), 5);
}

TEST(OrderSeriesKernels, MedianExtremesAndMoments) {
  const std::vector<std::pair<std::vector<double>, double>> medians{
      {{1, 3}, 2.0}, {{5}, 5.0}, {{4, 1, 3, 2}, 2.5}, {{3, 1, 2}, 2.0}, {{-1, -1, 7, 7}, 3.0}};
  for (auto [values, expected] : medians) EXPECT_EQ(median_f64_select(values), expected);

  EXPECT_FALSE(i64_slice_max({}).has_value());
  EXPECT_FALSE(i64_slice_min({}).has_value());
  const std::vector<std::int64_t> one{-5};
  EXPECT_EQ(*i64_slice_max(one), -5);
  std::vector<std::int64_t> many(37);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int64_t>((i * 7919) % 101) - 50;
  EXPECT_EQ(*i64_slice_max(many), *std::max_element(many.begin(), many.end()));
  EXPECT_EQ(*i64_slice_min(many), *std::min_element(many.begin(), many.end()));

  const std::vector<double> four{1, 2, 3, 4};
  const auto [mean, sd] = mean_and_sample_std(four, 4.0);
  EXPECT_EQ(mean, 2.5);
  EXPECT_EQ(sd, 1.2909944487358056);
  EXPECT_TRUE(std::isnan(mean_and_sample_std(std::vector<double>{3.0}, 1.0).second));
  const auto empty = mean_and_sample_std({}, 0.0);
  EXPECT_TRUE(std::isnan(empty.first) && std::isnan(empty.second));

  std::vector<double> u{3, 1, 2, 2};
  sort_f64_unstable(u);
  EXPECT_EQ(u, (std::vector<double>{1, 2, 2, 3}));
}

TEST(OrderSeriesKernels, ScalarHelpersAndEmptyErrors) {
  EXPECT_TRUE(all_missing_or_timedelta({}));
  const std::vector<Scalar> mixed{Scalar::datetime64(types::kNaT), Scalar::timedelta64(1), Scalar::null()};
  EXPECT_TRUE(all_missing_or_timedelta(mixed));
  const std::vector<Scalar> number{Scalar::int64(1)};
  EXPECT_FALSE(all_missing_or_timedelta(number));

  EXPECT_EQ(datetime_extreme_result(Scalar::float64(kNaN)).null_kind(), types::NullKind::NaT);
  EXPECT_EQ(datetime_extreme_result(Scalar::null()).null_kind(), types::NullKind::NaT);
  EXPECT_EQ(datetime_extreme_result(Scalar::datetime64(types::kNaT)).null_kind(), types::NullKind::NaT);
  EXPECT_EQ(datetime_extreme_result(Scalar::timedelta64(5)).as_datetime_ns(), 5);
  EXPECT_EQ(datetime_extreme_result(Scalar::datetime64(9)).as_datetime_ns(), 9);

  EXPECT_EQ(rejection_of([] { throw idxmax_empty_error(); }), "idxmax of empty or all-null series");
  EXPECT_EQ(rejection_of([] { throw idxmin_empty_error(); }), "idxmin of empty or all-null series");
}

TEST(OrderSeriesKernels, SeriesQuantileRunsOnTheKernels) {
  const auto series_of = [](Column c) {
    const auto n = static_cast<std::int64_t>(columnar::column_len(c));
    return series_new_named_str("s", index::default_range_index(n), std::move(c));
  };
  const Series floats = series_of(columnar::column_from_f64_vec({4, kNaN, 1, 3, 2}));
  EXPECT_EQ(series_quantile(floats, "linear", 0.1).as_f64(), 1.3);
  EXPECT_EQ(series_quantile(floats, "nearest", 0.5).as_f64(), 3.0);
  const Series td = series_of(columnar::column_from_scalars({Scalar::timedelta64(0), Scalar::timedelta64(3)}));
  EXPECT_EQ(series_quantile(td, "linear", 0.5).as_timedelta_ns(), 1);
  EXPECT_EQ(rejection_of([&] { series_quantile(floats, "linear", 1.5); }),
            "quantile must be between 0 and 1, got 1.5");
}

}  // namespace order_series_kernels_test_local
}  // namespace
}  // namespace qv::frame
