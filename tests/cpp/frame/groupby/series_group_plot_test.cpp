// One plotted series per group, cut from the grouped Series in group order.
#include <gtest/gtest.h>

#include "frame/groupby/series_group_plot.h"
#include "series_groupby_test_support.h"

namespace qv::frame::testing {

TEST(SeriesGroupPlot, OneSeriesPerGroupNamedAfterSeriesAndLabel) {
  Index index = index::index_new({types::IndexLabel::utf8("r0"), types::IndexLabel::utf8("r1"),
                                  types::IndexLabel::utf8("r2"), types::IndexLabel::utf8("r3")});
  Series grouped = series_new_named_str("s", std::move(index), column_from_f64_vec({1.5, 2.5, 3.5, 4.5}));
  Series key = series_new_named_str("k", index::default_range_index(4),
                                    columnar::column_new(types::DType(types::DTypeKind::Utf8),
                                                         {Scalar::utf8("x"), Scalar::utf8("y"), Scalar::utf8("x"),
                                                          Scalar::null()}));
  const SeriesGrouping g = series_grouping(grouped, key);
  const std::vector<PlotSeries> series = series_group_plot_frames(g);
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].name, "s[x]");
  EXPECT_EQ(series[1].name, "s[y]");
  std::vector<std::string> labels;
  for (const auto& l : series[0].labels) labels.push_back(types::label_to_string(l));
  EXPECT_EQ(joined(labels), "r0,r2");
  ASSERT_EQ(series[0].values.size(), 2u);
  EXPECT_EQ(series[0].values[1].as_f64(), 3.5);
  ASSERT_TRUE(series[1].name_values.has_value());
  EXPECT_EQ((*series[1].name_values)[0].as_utf8(), "y");
  EXPECT_EQ(series[1].dtype.kind(), types::DTypeKind::Float64);

  const HistogramRequest hist = series_groupby_hist_frames(g);
  EXPECT_EQ(hist.title, "SeriesGroupBy.hist");
  EXPECT_EQ(hist.bins, 10u);
  EXPECT_EQ(hist.series.size(), 2u);
  const PlotRequest plot = series_groupby_plot_frames(g);
  EXPECT_EQ(plot.title, "SeriesGroupBy.plot");
  EXPECT_EQ(plot.kind, PlotKind::Line);
}

TEST(SeriesGroupPlot, AllMissingKeysGiveNoSeriesButAFullRequest) {
  const SeriesGrouping g = grouping_of(column_from_f64_vec({kNaN, kNaN}));
  const HistogramRequest hist = series_groupby_hist_frames(g);
  EXPECT_TRUE(hist.series.empty());
  EXPECT_EQ(hist.title, "SeriesGroupBy.hist");
  EXPECT_EQ(hist.bins, 10u);
}

}  // namespace qv::frame::testing
