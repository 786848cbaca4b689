#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/reductions/series_arg_counts.h"
#include "index/index_build.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {
namespace series_arg_counts_test_local {

using testing::ints;
using testing::kInf;
using testing::kNaN;
using testing::labels_of;
using testing::objects;
using testing::rejection_of;
using testing::values_of;
using types::Scalar;

Series series_of(Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named_str("s", index::default_range_index(n), std::move(values));
}
Series floats(std::vector<double> v) { return series_of(columnar::column_from_f64_vec(std::move(v))); }
Series texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return series_of(columnar::column_from_scalars(std::move(s)));
}
std::string opt_text(std::optional<std::uint64_t> p) { return p ? std::to_string(*p) : "none"; }

TEST(SeriesArgExtreme, FirstOccurrenceAndMissingRules) {
  struct Case {
    const char* what;
    Series series;
    bool skipna;
    std::string argmax;
    std::string argmin;
  };
  const std::vector<Case> cases = {
      {"ties keep the first", floats({1, 3, 3, 1}), true, "1", "0"},
      {"NaN skipped", floats({kNaN, 2, kNaN, -1}), true, "1", "3"},
      {"NaN without skipna", floats({1, kNaN, 3}), false, "none", "none"},
      {"all NaN", floats({kNaN, kNaN}), true, "none", "none"},
      {"infinities order", floats({1, kInf, -kInf}), true, "1", "2"},
      {"integers", series_of(ints({5, -2, 9, 9})), true, "2", "1"},
      {"texts bytewise", texts({"b", "a", "c"}), true, "2", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opt_text(series_argmax(c.series, c.skipna)), c.argmax) << c.what;
    EXPECT_EQ(opt_text(series_argmin(c.series, c.skipna)), c.argmin) << c.what;
  }
}

TEST(SeriesArgExtreme, EmptySeriesIsRefusedByName) {
  EXPECT_EQ(rejection_of([] { (void)series_argmax(floats({}), true); }), "argmax of empty series");
  EXPECT_EQ(rejection_of([] { (void)series_argmin(floats({}), true); }), "argmin of empty series");
}

TEST(SeriesArgExtreme, AnswersPositionsWhateverTheLabels) {
  Series s = series_new_named_str("s", index::index_from_int64_vec({10, 20, 30}), ints({1, 7, 2}));
  EXPECT_EQ(opt_text(series_argmax(s, true)), "1");
}

TEST(SeriesValueCounts, OrderNormalizeAndMissing) {
  struct Case {
    const char* what;
    Series series;
    bool normalize, sort, ascending, dropna;
    std::string labels;
    std::string values;
  };
  const Series letters = texts({"a", "b", "a", "c", "b", "a"});
  const Series with_nan = floats({1, kNaN, 1, kNaN, kNaN, 2});
  const std::vector<Case> cases = {
      {"by count", letters, false, true, false, true, "a,b,c", "3,2,1"},
      {"ascending", letters, false, true, true, true, "c,b,a", "1,2,3"},
      {"first appearance", letters, false, false, false, true, "a,b,c", "3,2,1"},
      {"ties keep appearance", texts({"x", "y", "y", "x", "z"}), false, true, false, true, "x,y,z", "2,2,1"},
      {"shares", letters, true, true, false, true, "a,b,c", "0.5,0.3333333333333333,0.16666666666666666"},
      {"NaN dropped", with_nan, false, true, false, true, "1.0,2.0", "2,1"},
      {"NaN counted", with_nan, false, true, false, false, "NaN,1.0,2.0", "3,2,1"},
      {"shares over the counted", with_nan, true, true, false, true, "1.0,2.0", "0.6666666666666666,0.3333333333333333"},
      {"integer fast path", series_of(ints({4, 4, -1, 4, -1, 7})), false, true, false, true, "4,-1,7", "3,2,1"},
      {"empty", floats({}), false, true, false, true, "", ""},
  };
  for (const Case& c : cases) {
    const Series r = series_value_counts(c.series, c.normalize, c.sort, c.ascending, c.dropna);
    EXPECT_EQ(labels_of(r), c.labels) << c.what;
    EXPECT_EQ(values_of(r), c.values) << c.what;
    EXPECT_EQ(r.name.text, c.normalize ? "proportion" : "count") << c.what;
  }
}

TEST(SeriesValueCounts, IndexCarriesTheSeriesName) {
  const Series r = series_value_counts(floats({1, 1}), false, true, false, true);
  ASSERT_TRUE(r.index.name().has_value());
  EXPECT_EQ(r.index.name()->text, "s");
}

TEST(SeriesValueCounts, CategoricalCountsEveryCategory) {
  columnar::CategoricalMeta meta{{Scalar::utf8("lo"), Scalar::utf8("mid"), Scalar::utf8("hi")}, true};
  Column column = columnar::column_from_codes_and_categories({2, 0, 2, -1}, meta);
  const Series s = series_of(std::move(column));
  const Series counted = series_value_counts(s, false, false, false, true);
  EXPECT_EQ(labels_of(counted), "lo,mid,hi");
  EXPECT_EQ(values_of(counted), "1,0,2");
  const Series sorted = series_value_counts(s, false, true, true, false);
  EXPECT_EQ(values_of(sorted), "0,1,1,2");
}

TEST(SeriesTakePositions, GathersAndRefusesPositionsPastTheEnd) {
  const Series s = floats({10, 20, 30});
  const std::vector<std::uint64_t> order = {2, 0};
  const Series taken = series_take_positions(s, order);
  EXPECT_EQ(values_of(taken), "30,10");
  EXPECT_EQ(labels_of(taken), "2,0");
  EXPECT_EQ(taken.name.text, "s");
  const std::vector<std::uint64_t> bad = {1, 3};
  EXPECT_EQ(rejection_of([&] { (void)series_take_positions(s, bad); }),
            "take: position 3 is out of bounds for 3 rows");
}

TEST(CutByEdges, RightClosedIntervalsAndTheLowestEdge) {
  const Series s = floats({0, 1, 2, 2.5, 4, 11, kNaN});
  const std::vector<double> edges = {0, 2, 4, 10};
  const Series cut = cut_series_by_edges(s, edges, true, 3);
  ASSERT_TRUE(cut.categorical.has_value());
  EXPECT_EQ(cut.categorical->categories.size(), 3u);
  const Series counts = series_value_counts(cut, false, false, false, false);
  EXPECT_EQ(values_of(counts), "3,2,0,2");  // (-0.001, 2], (2, 4], (4, 10], missing
  const Series without_lowest = cut_series_by_edges(s, edges, false, 3);
  EXPECT_EQ(values_of(series_value_counts(without_lowest, false, false, false, true)), "2,2,0");
}

TEST(CutByEdges, RefusesTooFewOrDecreasingEdgesAndNonNumbers) {
  const Series s = floats({1});
  const std::vector<double> one = {1};
  const std::vector<double> down = {3, 1, 2};
  EXPECT_EQ(rejection_of([&] { (void)cut_series_by_edges(s, one, true, 3); }), "cut: bins must have at least 2 edges");
  EXPECT_EQ(rejection_of([&] { (void)cut_series_by_edges(s, down, true, 3); }),
            "cut: bins must increase monotonically");
  const std::vector<double> edges = {0, 1};
  EXPECT_EQ(rejection_of([&] { (void)cut_series_by_edges(texts({"a"}), edges, true, 3); }),
            "cut: values must be numeric");
}

TEST(NumericSpan, PresentNumbersOnly) {
  EXPECT_FALSE(series_numeric_span(floats({kNaN})).has_value());
  const auto span = series_numeric_span(floats({3, kNaN, -2, 8}));
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->first, -2);
  EXPECT_EQ(span->second, 8);
  const auto mixed = series_numeric_span(series_of(objects({Scalar::boolean(true), Scalar::int64(-4)})));
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->first, -4);
  EXPECT_EQ(mixed->second, 1);
}

}  // namespace series_arg_counts_test_local
}  // namespace
}  // namespace qv::frame

namespace qv::frame {
namespace {
namespace series_arg_counts_test_local {

TEST(IntegerBinEdges, EvenSpacingWidenedOnTheClosedSide) {
  struct Case {
    const char* what;
    std::uint64_t count;
    bool right;
    double lo, hi;
    std::vector<double> edges;
  };
  const std::vector<Case> cases = {
      {"right closed lowers the first", 2, true, 1, 4, {0.997, 2.5, 4.0}},
      {"left closed raises the last", 2, false, 1, 4, {1.0, 2.5, 4.003}},
      {"constant values", 2, true, 5, 5, {4.995, 5.0, 5.005}},
      {"all zero", 2, true, 0, 0, {-0.001, 0.0, 0.001}},
      {"one bin", 1, true, -2, 2, {-2.004, 2.0}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = integer_bin_edges(c.count, c.right, c.lo, c.hi);
    ASSERT_EQ(got.size(), c.edges.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.edges[i], 1e-12) << c.what << " edge " << i;
  }
}

TEST(CutByEdges, IntervalBoundsShowRoundedEdges) {
  const std::vector<double> edges = integer_bin_edges(2, true, 1, 4);
  const Series cut = cut_series_by_edges(floats({1, 2, 3, 4}), edges, true, 3);
  ASSERT_TRUE(cut.categorical.has_value());
  const auto& cats = cut.categorical->categories;
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_NEAR(cats[0].as_interval().left, 0.996, 1e-12);
  EXPECT_EQ(cats[0].as_interval().right, 2.5);
  EXPECT_EQ(cats[1].as_interval().left, 2.5);
  EXPECT_EQ(cats[1].as_interval().right, 4.0);
  EXPECT_EQ(cats[0].as_interval().closed, types::IntervalClosed::Right);
  // The lowest value belongs to the first bin through the true (unrounded) edge.
  EXPECT_EQ(values_of(series_value_counts(cut, false, false, false, false)), "2,2");
}

}  // namespace series_arg_counts_test_local
}  // namespace
}  // namespace qv::frame
