#include "frame/groupby/group_plot_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/groupby/groupby_test_support.h"

namespace qv::frame {
namespace {
namespace group_plot_frames_test_local {

using namespace testing;
using types::Scalar;


std::string label_list(const PlotSeries& s) {
  std::vector<std::string> out;
  for (const auto& l : s.labels) out.push_back(types::label_to_string(l));
  return joined(out);
}
std::string value_list(const PlotSeries& s) {
  std::vector<std::string> out;
  for (const auto& v : s.values) out.push_back(cell_text(v));
  return joined(out);
}
std::string key_list(const PlotSeries& s) {
  std::vector<std::string> out;
  for (const auto& v : s.name_values.value()) out.push_back(cell_text(v));
  return joined(out);
}

TEST(GroupPlotFrames, OneSeriesPerGroupAndValueColumn) {
  const DataFrame f = frame_of({{"a", ints({1, 2, 3})}, {"k", texts({"x", "y", "x"})}, {"b", floats({0.5, 1.5, 2.5})}});
  const std::vector<PlotSeries> s = frame_group_plot_frames(frame_groupby(f, {"k"}, true, false, true));
  struct Want {
    std::string name, labels, values;
    types::DTypeKind dtype;
  };
  const std::vector<Want> want = {
      {"a[x]", "0,2", "1,3", types::DTypeKind::Int64},
      {"b[x]", "0,2", "0.5,2.5", types::DTypeKind::Float64},
      {"a[y]", "1", "2", types::DTypeKind::Int64},
      {"b[y]", "1", "1.5", types::DTypeKind::Float64},
  };
  ASSERT_EQ(s.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s[i].name, want[i].name);
    EXPECT_EQ(label_list(s[i]), want[i].labels) << want[i].name;
    EXPECT_EQ(value_list(s[i]), want[i].values) << want[i].name;
    EXPECT_EQ(s[i].dtype.kind(), want[i].dtype) << want[i].name;
  }
  EXPECT_EQ(key_list(s[0]), "x");
  EXPECT_EQ(key_list(s[2]), "y");
  // Sorted groups come in key order.
  const std::vector<PlotSeries> sorted = frame_group_plot_frames(frame_groupby(f, {"k"}, true, true, true));
  EXPECT_EQ(sorted.front().name, "a[x]");
}

TEST(GroupPlotFrames, KeyTextsJoinEveryKey) {
  struct Case {
    Column k1, k2;
    std::string name;
  };
  const std::vector<Case> cases = {
      {ints({1}), texts({"u"}), "v[1,u]"},
      {columnar::column_from_bool_vec({1}), floats({1.5}), "v[True,1.5]"},
      {floats({kNaN}), floats({2.0}), "v[NaN,2]"},
  };
  for (const Case& c : cases) {
    const DataFrame f = frame_of({{"p", c.k1}, {"q", c.k2}, {"v", ints({4})}});
    const std::vector<PlotSeries> s = frame_group_plot_frames(frame_groupby(f, {"p", "q"}, true, false, false));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, c.name);
    EXPECT_EQ(s[0].name_values->size(), 2u);
  }
}

TEST(GroupPlotFrames, NamesakeColumnsEachPlotTheirOwnData) {
  const DataFrame f = frame_of({{"k", texts({"a", "a", "b"})}, {"v", ints({1, 2, 3})}, {"v", ints({7, 8, 9})}});
  const std::vector<PlotSeries> s = frame_group_plot_frames(frame_groupby(f, {"k"}, true, true, true));
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].name, "v[a]");
  EXPECT_EQ(value_list(s[0]), "1,2");
  EXPECT_EQ(s[1].name, "v[a]");
  EXPECT_EQ(value_list(s[1]), "7,8");
  EXPECT_EQ(value_list(s[2]), "3");
  EXPECT_EQ(value_list(s[3]), "9");
}

TEST(GroupPlotFrames, MissingKeysAndEmptyFrames) {
  const DataFrame f = frame_of({{"k", floats({1.0, kNaN, 1.0})}, {"v", ints({1, 2, 3})}});
  const std::vector<PlotSeries> dropped = frame_group_plot_frames(frame_groupby(f, {"k"}, true, false, true));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].name, "v[1]");
  EXPECT_EQ(label_list(dropped[0]), "0,2");
  const std::vector<PlotSeries> kept = frame_group_plot_frames(frame_groupby(f, {"k"}, true, false, false));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].name, "v[NaN]");

  const DataFrame only_keys = frame_of({{"k", ints({1, 2})}});
  const HistogramRequest hist = frame_groupby_hist_frames(frame_groupby(only_keys, {"k"}, true, true, true));
  EXPECT_TRUE(hist.series.empty());
  EXPECT_EQ(hist.title, "DataFrameGroupBy.hist");
  EXPECT_EQ(hist.bins, 10u);
  const DataFrame no_rows = frame_of({{"k", ints({})}, {"v", ints({})}});
  EXPECT_TRUE(frame_group_plot_frames(frame_groupby(no_rows, {"k"}, true, true, true)).empty());
}

TEST(GroupPlotFrames, RequestsCarryTitleAndSeries) {
  const DataFrame f = frame_of({{"k", ints({1, 2, 1})}, {"v", floats({1.0, 2.0, 3.0})}});
  const FrameGrouping g = frame_groupby(f, {"k"}, true, true, true);
  const PlotRequest plot = frame_groupby_plot_frames(g);
  EXPECT_EQ(plot.title, "DataFrameGroupBy.plot");
  EXPECT_EQ(plot.kind, PlotKind::Line);
  ASSERT_EQ(plot.series.size(), 2u);
  EXPECT_EQ(plot.series[1].name, "v[2]");
  const BoxPlotRequest box = frame_groupby_box_frames(g);
  EXPECT_EQ(box.title, "DataFrameGroupBy.boxplot");
  EXPECT_EQ(box.series.size(), 2u);
  const HistogramRequest hist = frame_groupby_hist_frames(g);
  EXPECT_EQ(hist.bins, 10u);
  // The renderers take the requests as they are.
  EXPECT_NE(histogram_request_svg(hist).find("<svg"), std::string::npos);
  EXPECT_NE(boxplot_request_svg(box).find("<svg"), std::string::npos);
}

}  // namespace group_plot_frames_test_local
}  // namespace
}  // namespace qv::frame
