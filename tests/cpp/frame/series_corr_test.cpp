// Correlation and covariance of two Series: alignment on labels, which pairs count,
// the NaN rules, the ddof / min_periods thresholds and autocorrelation by position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/reductions/series_corr.h"
#include "frame_test_support.h"
#include "index/index_build.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {

using namespace qv::frame::testing;
using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Series labelled(std::vector<std::string> labels, std::vector<Scalar> values) {
  std::vector<IndexLabel> ls;
  for (std::string& l : labels) ls.push_back(IndexLabel::utf8(std::move(l)));
  return series_from_vectors("s", std::move(ls), std::move(values));
}

std::vector<Scalar> f64s(std::vector<double> v) {
  std::vector<Scalar> out;
  for (double x : v) out.push_back(Scalar::float64(x));
  return out;
}

void expect_value(double got, double want, const std::string& what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << ": got " << got;
  } else {
    EXPECT_NEAR(got, want, 1e-12) << what;
  }
}

TEST(SeriesCorr, PearsonCases) {
  struct Case {
    const char* what;
    std::vector<double> a, b;
    double want;
  };
  const std::vector<Case> cases = {
      {"perfect", {1, 2, 3, 4}, {2, 4, 6, 8}, 1.0},
      {"inverse", {1, 2, 3}, {3, 2, 1}, -1.0},
      {"missing pairs skipped", {1, kNaN, 2, 3, 4}, {1, 100, 2, kNaN, 4}, 1.0},
      {"one pair", {1, kNaN}, {2, 3}, kNaN},
      {"no pair", {}, {}, kNaN},
      {"constant side", {1, 2, 3}, {5, 5, 5}, kNaN},
      // 0.1 does not average back to itself exactly: still no spread.
      {"constant with rounding", {1, 2, 3}, {0.1, 0.1, 0.1}, kNaN},
      {"general", {1, 2, 3, 4}, {1, 3, 2, 4}, 0.8},
  };
  for (const Case& c : cases) expect_value(series_corr(float_series(c.a), float_series(c.b)), c.want, c.what);
}

TEST(SeriesCorr, AlignsOnLabelsNotPositions) {
  // By label the pairs are (1, 1), (2, 2), (3, 3); by position they would be reversed.
  const Series a = labelled({"x", "y", "z"}, f64s({1, 2, 3}));
  const Series b = labelled({"z", "y", "x", "w"}, f64s({3, 2, 1, 50}));
  expect_value(series_corr(a, b), 1.0, "pearson");
  expect_value(corr_spearman_pairs(a, b), 1.0, "spearman");
  expect_value(corr_kendall_pairs(a, b), 1.0, "kendall");
  const auto pairs = aligned_valid_pairs(a, b);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], std::make_pair(1.0, 1.0));
  EXPECT_EQ(pairs[2], std::make_pair(3.0, 3.0));
}

TEST(SeriesCorr, ValidPairsLeaveOutMissingAndTextValues) {
  const Series a = labelled({"p", "q", "r", "s"},
                            {Scalar::int64(1), Scalar::utf8("x"), Scalar::null(), Scalar::float64(4.0)});
  const Series b = labelled({"p", "q", "r", "s"}, f64s({10, 20, 30, kNaN}));
  const auto pairs = aligned_valid_pairs(a, b);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0], std::make_pair(1.0, 10.0));
}

TEST(SeriesCorr, RankMethods) {
  // Monotone but not linear: rank methods see a perfect relation, Pearson does not.
  const Series a = float_series({1, 2, 3, 4, 5});
  const Series b = float_series({1, 4, 9, 16, 1000});
  expect_value(corr_spearman_pairs(a, b), 1.0, "spearman");
  expect_value(corr_kendall_pairs(a, b), 1.0, "kendall");
  EXPECT_LT(series_corr(a, b), 0.9);
}

TEST(SeriesCov, Thresholds) {
  struct Case {
    const char* what;
    std::vector<double> a, b;
    std::optional<std::uint64_t> min_periods;
    std::uint64_t ddof;
    double want;
  };
  const std::vector<Case> cases = {
      {"sample", {1, 2, 3}, {1, 2, 3}, std::nullopt, 1, 1.0},
      {"population", {1, 2, 3}, {1, 2, 3}, std::nullopt, 0, 2.0 / 3.0},
      {"ddof equals pairs", {1, 2}, {1, 2}, std::nullopt, 2, kNaN},
      {"min_periods above pairs", {1, 2, 3}, {1, 2, 3}, 4, 1, kNaN},
      {"min_periods met", {1, 2, 3}, {1, 2, 3}, 3, 1, 1.0},
      {"missing pairs skipped", {1, kNaN, 2, 3}, {1, 7, 2, 3}, std::nullopt, 1, 1.0},
      {"largest ddof", {1, 2, 3}, {1, 2, 3}, std::nullopt, std::numeric_limits<std::uint64_t>::max(), kNaN},
      {"no pairs", {}, {}, std::nullopt, 0, kNaN},
  };
  for (const Case& c : cases)
    expect_value(series_cov(float_series(c.a), float_series(c.b), c.min_periods, c.ddof), c.want, c.what);
}

TEST(SeriesCov, DurationsCountInNanoseconds) {
  const Series a =
      series_new_named("d", index::default_range_index(3),
                       columnar::column_new(DType(DTypeKind::Timedelta64),
                                            {Scalar::timedelta64(1), Scalar::timedelta64(2), Scalar::timedelta64(3)}));
  expect_value(series_cov(a, a, std::nullopt, 1), 1.0, "variance of 1, 2, 3 ns");
}

TEST(SeriesAutocorr, ByPosition) {
  struct Case {
    const char* what;
    std::vector<double> v;
    std::uint64_t lag;
    double want;
  };
  const std::vector<Case> cases = {
      {"rising", {1, 2, 3, 4}, 1, 1.0},
      {"alternating", {1, -1, 1, -1, 1}, 1, -1.0},
      {"lag two", {1, -1, 1, -1, 1}, 2, 1.0},
      {"lag zero", {3, 1, 2}, 0, 1.0},
      {"lag past the end", {1, 2, 3}, 3, kNaN},
      {"huge lag", {1, 2, 3}, std::numeric_limits<std::uint64_t>::max(), kNaN},
      {"NaN pairs skipped", {1, 2, kNaN, 4, 5}, 1, 1.0},
      {"one pair", {1, 2}, 1, kNaN},
  };
  for (const Case& c : cases) expect_value(series_autocorr(float_series(c.v), c.lag), c.want, c.what);
}

TEST(SeriesAutocorr, IgnoresLabels) {
  const Series s = labelled({"c", "a", "b"}, f64s({1, 2, 3}));
  expect_value(series_autocorr(s, 1), 1.0, "shift by position");
}

}  // namespace
}  // namespace qv::frame
