// Scalar statistics of one Series by dtype: skip rules, no-skip markers, compensated sums,
// temporal results, text and category extremes, distinct counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/reductions/series_stats.h"
#include "frame_test_support.h"
#include "index/index_build.h"

namespace qv::frame::testing {
namespace {

using types::DType;
using types::DTypeKind;
using types::kNaT;
using types::Scalar;

Series series_of(Column column) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(column));
  return series_new_named_str("s", index::default_range_index(n), std::move(column));
}

Series floats(std::vector<double> v) { return series_of(columnar::column_from_f64_vec(std::move(v))); }
Series typed(DType dtype, std::vector<Scalar> v) { return series_of(columnar::column_new(std::move(dtype), std::move(v))); }
Series instants(std::vector<std::int64_t> ns) {
  std::vector<Scalar> v;
  for (auto x : ns) v.push_back(Scalar::datetime64(x));
  return typed(DType::datetime64(), std::move(v));
}
Series durations(std::vector<std::int64_t> ns) {
  std::vector<Scalar> v;
  for (auto x : ns) v.push_back(Scalar::timedelta64(x));
  return typed(DType(DTypeKind::Timedelta64), std::move(v));
}
Series texts(std::vector<std::string> t) {
  std::vector<Scalar> v;
  for (auto& x : t) v.push_back(x == "-" ? Scalar::null() : Scalar::utf8(x));
  return typed(DType(DTypeKind::Utf8), std::move(v));
}

std::string text(const Scalar& v) { return types::scalar_debug(v); }

TEST(SeriesStats, ReductionsByDtype) {
  struct Case {
    const char* what;
    Scalar got;
    const char* want;
  };
  const Case cases[] = {
      {"float sum skips NaN", series_sum(floats({1, kNaN, 3})), "Float64(4.0)"},
      {"float sum is compensated", series_sum(floats({1e100, 1.0, -1e100})), "Float64(1.0)"},
      {"infinite sum stays infinite", series_sum(floats({1.0, kInf, 2.0})), "Float64(inf)"},
      {"int sum", series_sum(series_of(ints({1, 2, 3}))), "Int64(6)"},
      {"text sum concatenates", series_sum(texts({"a", "-", "b"})), "Utf8(\"ab\")"},
      {"duration sum", series_sum(durations({2, kNaT, 3})), "Timedelta64(5)"},
      {"int prod", series_prod(series_of(ints({2, 3, 4}))), "Int64(24)"},
      {"float mean", series_mean(floats({1, kNaN, 4})), "Float64(2.5)"},
      {"instant mean", series_mean(instants({10, kNaT, 20})), "Datetime64(15)"},
      {"instant median", series_median(instants({30, 10, kNaT, 20})), "Datetime64(20)"},
      {"instant median of none", series_median(instants({kNaT})), "Datetime64(-9223372036854775808)"},
      {"float median", series_median(floats({5, 1, kNaN, 3, 2})), "Float64(2.5)"},
      {"float max", series_max(floats({1, kNaN, 3})), "Float64(3.0)"},
      {"max of nothing", series_max(floats({kNaN})), "Null(NaN)"},
      {"instant min", series_min(instants({30, kNaT, 10})), "Datetime64(10)"},
      {"instant max of none", series_max(instants({kNaT})), "Datetime64(-9223372036854775808)"},
      {"text max", series_max(texts({"b", "-", "c", "a"})), "Utf8(\"c\")"},
      {"text min", series_min(texts({"b", "-", "c", "a"})), "Utf8(\"a\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want) << c.what;
}

TEST(SeriesStats, NoSkipFormsAnswerTheMissingValueOfTheKind) {
  struct Case {
    const char* what;
    Scalar got;
    const char* want;
  };
  const Case cases[] = {
      {"sum of floats", series_sum_noskip(floats({1, kNaN}), false), "Float64(NaN)"},
      {"sum of durations", series_sum_noskip(durations({1, kNaT}), false), "Timedelta64(-9223372036854775808)"},
      {"prod of durations", series_prod_noskip(durations({1, kNaT}), false), "Timedelta64(-9223372036854775808)"},
      {"max of instants", series_max_noskip(instants({1, kNaT}), false), "Datetime64(-9223372036854775808)"},
      {"min of floats", series_min_noskip(floats({kNaN, 1}), false), "Float64(NaN)"},
      {"mean of instants", series_mean_noskip(instants({1, kNaT}), false), "Datetime64(-9223372036854775808)"},
      {"median of durations", series_median_noskip(durations({1, kNaT}), false), "Timedelta64(-9223372036854775808)"},
      {"skipna set skips", series_max_noskip(floats({kNaN, 2}), true), "Float64(2.0)"},
      {"nothing missing", series_sum_noskip(series_of(ints({1, 2})), false), "Int64(3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want) << c.what;
}

TEST(SeriesStats, MomentsAndCounts) {
  EXPECT_TRUE(std::isnan(series_skew(floats({1, 2}))));
  EXPECT_DOUBLE_EQ(series_skew(floats({1, 2, 3})), 0.0);
  EXPECT_TRUE(std::isnan(series_kurt(floats({1, 2, 3}))));
  EXPECT_NEAR(series_kurt(floats({1, 2, 3, 4})), -1.2, 1e-12);
  EXPECT_TRUE(std::isnan(series_kurt(texts({"a", "b", "c", "d"}))));

  EXPECT_EQ(series_nunique(floats({1, 2, 2, kNaN, kNaN}), true), 2U);
  EXPECT_EQ(series_nunique(floats({1, 2, 2, kNaN, kNaN}), false), 3U);
  EXPECT_EQ(series_nunique(floats({0.0, -0.0}), true), 1U);
  EXPECT_EQ(series_nunique(texts({"a", "-", "a", "b"}), false), 3U);
  EXPECT_EQ(series_nunique(floats({}), true), 0U);
}

TEST(SeriesStats, NonNumericKindsAreRefused) {
  EXPECT_EQ(rejection_of([] { series_sum(instants({1, 2})); }), "cannot reduce non-numeric series with sum");
  EXPECT_EQ(rejection_of([] { series_mean(texts({"a"})); }), "cannot reduce non-numeric series with mean");
  EXPECT_EQ(rejection_of([] { series_prod(texts({"a"})); }), "cannot reduce non-numeric series with prod");
  EXPECT_EQ(rejection_of([] { series_skew(instants({1, 2, 3})); }), "cannot reduce non-numeric series with skew");
  try {
    series_median(texts({"a"}));
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.category(), ErrorCategory::TypeError);
  }
}

}  // namespace
}  // namespace qv::frame::testing
