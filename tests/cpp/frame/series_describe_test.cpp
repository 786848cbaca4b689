#include "frame/reductions/series_describe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/reductions/series_quantile.h"
#include "frame_test_support.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {

using testing::float_series;
using testing::kNaN;
using testing::series_of;
using testing::labels_of;
using testing::rejection_of;
using testing::values_of;
using types::Scalar;

Series texts(std::vector<Scalar> v) { return series_of(columnar::column_from_scalars(std::move(v))); }
Series nanos(std::vector<std::int64_t> v, bool datetime) {
  const std::uint64_t n = v.size();
  return series_of(datetime ? columnar::column_from_datetime_vec(std::move(v))
                            : columnar::column_from_timedelta_vec_with_validity(std::move(v),
                                                                                 columnar::validity_new_all_valid(n)));
}
Series float32_tagged(std::vector<double> v) {
  columnar::ColumnParts parts = columnar::column_from_f64_vec(std::move(v)).into_parts();
  parts.narrow_width = types::NarrowWidth::Float32;
  return series_of(Column(std::move(parts)));
}

TEST(SeriesDescribe, NumericLayouts) {
  struct Case {
    const char* what;
    Series series;
    std::vector<double> percentiles;
    bool use_default;
    std::string labels;
    std::string values;
  };
  const std::vector<Case> cases = {
      {"quartiles", float_series({1, 2, 3, 4}), {}, true, "count,mean,std,min,25%,50%,75%,max",
       "4,2.5,1.2909944487358056,1,1.75,2.5,3.25,4"},
      {"NaN skipped", float_series({1, kNaN, 3}), {}, true, "count,mean,std,min,25%,50%,75%,max",
       "2,2,1.4142135623730951,1,1.5,2,2.5,3"},
      {"all NaN", float_series({kNaN, kNaN}), {}, true, "count,mean,std,min,25%,50%,75%,max", "0,NaN,NaN,NaN,NaN,NaN,NaN,NaN"},
      {"empty", float_series({}), {}, true, "count,mean,std,min,25%,50%,75%,max", "0,NaN,NaN,NaN,NaN,NaN,NaN,NaN"},
      {"one value", float_series({7}), {}, true, "count,mean,std,min,25%,50%,75%,max", "1,7,NaN,7,7,7,7,7"},
      {"tails and median added", float_series({1, 2, 3, 4}), {0.9, 0.1}, false, "count,mean,std,min,10%,50%,90%,max",
       "4,2.5,1.2909944487358056,1,1.3,2.5,3.7,4"},
      {"median only", float_series({1, 2, 3, 4}), {0.5}, false, "count,mean,std,min,50%,max",
       "4,2.5,1.2909944487358056,1,2.5,4"},
      {"empty list", float_series({1, 2, 3, 4}), {}, false, "count,mean,std,min,50%,max",
       "4,2.5,1.2909944487358056,1,2.5,4"},
      {"one decimal", float_series({2, 2}), {0.333}, false, "count,mean,std,min,33.3%,50%,max", "2,2,0,2,2,2,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Series d = c.use_default ? series_describe_default(c.series) : series_describe(c.series, c.percentiles);
    EXPECT_EQ(labels_of(d), c.labels);
    EXPECT_EQ(values_of(d), c.values);
    EXPECT_EQ(d.name.text, "s");
    EXPECT_TRUE(d.values.dtype().is(types::DTypeKind::Float64));
  }
}

TEST(SeriesDescribe, PercentileRefusalsOnlyWhereUsed) {
  const std::vector<double> outside{1.5};
  const std::vector<double> repeated{0.2, 0.2};
  EXPECT_EQ(rejection_of([&] { series_describe(float_series({1, 2}), outside); }),
            "describe: percentiles should all be in the interval [0, 1]");
  EXPECT_EQ(rejection_of([&] { series_describe(float_series({1, 2}), repeated); }),
            "describe: percentiles cannot contain duplicates");
  EXPECT_EQ(rejection_of([&] { series_describe(nanos({1, 2}, true), outside); }),
            "describe: percentiles should all be in the interval [0, 1]");
  // Text and boolean summaries have no percentile rows, so nothing is checked.
  EXPECT_EQ(labels_of(series_describe(texts({Scalar::utf8("a")}), outside)), "count,unique,top,freq");
}

TEST(SeriesDescribe, CountedLayouts) {
  struct Case {
    const char* what;
    Series series;
    std::string values;
  };
  const std::vector<Case> cases = {
      {"texts with a gap", texts({Scalar::utf8("a"), Scalar::utf8("b"), Scalar::utf8("a"), Scalar::null()}),
       "3,2,a,2"},
      {"first seen wins ties", texts({Scalar::utf8("b"), Scalar::utf8("a")}), "2,2,b,1"},
      {"booleans", series_of(columnar::column_from_bool_vec({1, 0, 1})), "3,2,True,2"},
      {"nothing present", texts({Scalar::null(), Scalar::null()}), "0,0,NaN,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Series d = series_describe_default(c.series);
    EXPECT_EQ(labels_of(d), "count,unique,top,freq");
    EXPECT_EQ(values_of(d), c.values);
  }
}

TEST(SeriesDescribe, CategoricalCountsCategoriesInTheirOrder) {
  columnar::CategoricalMeta meta{{Scalar::utf8("x"), Scalar::utf8("y"), Scalar::utf8("z")}, false};
  const Series s = series_of(columnar::column_from_codes_and_categories({1, 0, 1, -1, 0}, meta));
  ASSERT_TRUE(s.categorical.has_value());
  const Series d = series_describe_default(s);
  EXPECT_EQ(labels_of(d), "count,unique,top,freq");
  // x and y both occur twice: the first category wins; z never occurs and is not unique.
  EXPECT_EQ(values_of(d), "4,2,x,2");
}

TEST(SeriesDescribe, TemporalLayouts) {
  const std::int64_t day = 86'400'000'000'000;
  const Series dt = series_describe_default(nanos({0, 2 * day, types::kNaT}, true));
  EXPECT_EQ(labels_of(dt), "count,mean,min,25%,50%,75%,max");
  const auto cells = columnar::column_values(dt.values);
  EXPECT_EQ(cells[0].as_int64(), 2);
  EXPECT_EQ(cells[1].as_datetime_ns(), day);
  EXPECT_EQ(cells[2].as_datetime_ns(), 0);
  EXPECT_EQ(cells[3].as_datetime_ns(), day / 2);
  EXPECT_EQ(cells[6].as_datetime_ns(), 2 * day);

  // Durations get a std row; a mean of 1 ns and 2 ns truncates toward zero.
  const Series td = series_describe(nanos({1, 2}, false), std::vector<double>{0.5});
  EXPECT_EQ(labels_of(td), "count,mean,std,min,50%,max");
  const auto tcells = columnar::column_values(td.values);
  EXPECT_EQ(tcells[1].as_timedelta_ns(), 1);
  EXPECT_EQ(tcells[2].as_timedelta_ns(), 0);  // 0.707 ns
  EXPECT_EQ(tcells[4].as_timedelta_ns(), 1);
  EXPECT_EQ(tcells[5].as_timedelta_ns(), 2);

  const Series none = series_describe_default(nanos({types::kNaT}, true));
  const auto ncells = columnar::column_values(none.values);
  EXPECT_EQ(ncells[0].as_int64(), 0);
  for (std::size_t r = 1; r < ncells.size(); ++r) EXPECT_TRUE(ncells[r].is_missing()) << r;
}

TEST(SeriesDescribe, Float32MomentsShownAtThatWidth) {
  const Series d = series_describe_default(float32_tagged({0.1, 0.2, 0.4}));
  const auto cells = columnar::column_values(d.values);
  const double mean = cells[1].as_f64();
  EXPECT_EQ(mean, static_cast<double>(static_cast<float>(mean)));
  EXPECT_NE(mean, (0.1 + 0.2 + 0.4) / 3);
  const double std = cells[2].as_f64();
  EXPECT_EQ(std, static_cast<double>(static_cast<float>(std)));
}

TEST(SeriesQuantiles, LabelsFollowTheFractionsAsGiven) {
  const Series q = series_quantiles(float_series({1, 2, 3, 4}), std::vector<double>{0.75, 0.25, 0.75}, "linear");
  EXPECT_EQ(labels_of(q), "0.75,0.25,0.75");
  EXPECT_EQ(values_of(q), "3.25,1.75,3.25");
  EXPECT_EQ(q.name.text, "s");
  EXPECT_EQ(columnar::column_len(series_quantiles(float_series({1}), {}, "bogus").values), 0u);
}

TEST(SeriesQuantiles, ManyFractionsAgreeWithOneAtATime) {
  std::vector<double> fractions;
  for (int k = 0; k <= 10; ++k) fractions.push_back(k / 10.0);
  fractions.push_back(0.007);
  std::vector<double> wide;
  for (int k = 0; k < 1001; ++k) wide.push_back(static_cast<double>((k * 37) % 1001));
  const std::vector<Series> inputs = {
      float_series({3, 1, kNaN, 2, 10}), series_of(testing::ints({5, -3, 8, 8, 0, 1})), float_series(wide),
      float32_tagged({0.1, 0.7, 0.3}), float_series({kNaN}),
      // The masked row holds a value that must not take part.
      series_of(columnar::column_from_f64_vec_with_validity({1, 99, 3, 2}, columnar::validity_from_words({0b1101}, 4))),
  };
  EXPECT_EQ(columnar::column_values(series_quantiles(inputs.back(), fractions, "linear").values)[10].as_f64(), 3.0);
  for (const char* how : {"linear", "lower", "higher", "nearest", "midpoint"}) {
    for (const Series& s : inputs) {
      SCOPED_TRACE(how);
      const Series all = series_quantiles(s, fractions, how);
      const auto cells = columnar::column_values(all.values);
      ASSERT_EQ(cells.size(), fractions.size());
      for (std::size_t i = 0; i < fractions.size(); ++i) {
        const Scalar one = series_quantile(s, how, fractions[i]);
        if (one.is_missing()) {
          EXPECT_TRUE(cells[i].is_missing());
        } else {
          EXPECT_EQ(cells[i].as_f64(), one.as_f64()) << fractions[i];
        }
      }
    }
  }
}

TEST(SeriesQuantiles, FirstBadFractionOrNameIsRefused) {
  const std::vector<double> nine{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.5, 0.8, 2.0};
  EXPECT_EQ(rejection_of([&] { series_quantiles(float_series({1, 2}), nine, "linear"); }),
            "quantile must be between 0 and 1, got 1.5");
  const std::vector<double> seven{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  EXPECT_NE(rejection_of([&] { series_quantiles(float_series({1, 2}), seven, "cubic"); }).find("interpolation must be"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::frame
