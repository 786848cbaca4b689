// The frame's default chart: request, numeric view, value range and line drawing.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/frame_test_support.h"
#include "frame/model/frame_error.h"
#include "frame/plot_render/chart_render.h"
#include "frame/plot_render/plot_request.h"

namespace qv::frame {

namespace {
namespace chart_render_test_local {

using testing::kInf;
using testing::kNaN;
using types::Scalar;

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

PlotRequest request_of(std::vector<std::vector<Scalar>> series, std::string title = "t") {
  PlotRequest r;
  r.title = std::move(title);
  for (std::size_t i = 0; i < series.size(); ++i) {
    PlotSeries s;
    s.name = "s" + std::to_string(i);
    s.values = std::move(series[i]);
    for (std::size_t j = 0; j < s.values.size(); ++j) s.labels.push_back(types::IndexLabel::int64(10 + j));
    r.series.push_back(std::move(s));
  }
  return r;
}

}  // namespace chart_render_test_local
}  // namespace

using namespace chart_render_test_local;

TEST(PlotRequest, FrameRequestPlotsEveryColumnByPosition) {
  DataFrame df = testing::frame_of({{"a", testing::ints({1, 2})}, {"a", testing::ints({5, 6})}});
  const PlotRequest r = frame_plot_request(df);
  EXPECT_EQ(r.title, "DataFrame.plot");
  EXPECT_EQ(r.kind, PlotKind::Line);
  ASSERT_EQ(r.series.size(), 2u);
  // Namesakes each keep their own values.
  EXPECT_EQ(r.series[1].values[0].as_int64(), 5);
  EXPECT_EQ(r.series[0].labels.size(), 2u);
  EXPECT_EQ(column_plot_series(df, "a").values[0].as_int64(), 1);
  EXPECT_THROW(column_plot_series(df, "zz"), qv::Panic);
}

TEST(PlotRequest, NumericViewOfValues) {
  PlotSeries s;
  s.name = "c";
  s.dtype = types::DTypeKind::Utf8;
  s.values = {Scalar::boolean(true), Scalar::int64(-3), Scalar::float64(kInf), Scalar::float64(kNaN),
              Scalar::null(), Scalar::float64(2.5)};
  const auto view = plot_numeric_views(std::vector<PlotSeries>{s}).front();
  const bool present[] = {true, true, false, false, false, true};
  const double value[] = {1.0, -3.0, 0, 0, 0, 2.5};
  for (std::size_t i = 0; i < view.size(); ++i) {
    EXPECT_EQ(view[i].present, present[i]) << i;
    if (present[i]) {
      EXPECT_EQ(view[i].value, value[i]) << i;
    }
  }
  s.values.push_back(Scalar::utf8("x"));
  EXPECT_EQ(testing::error_of([&] { plot_numeric_views(std::vector<PlotSeries>{s}); }),
            "compatibility gate rejected operation: plot requires numeric values: series 'c' carries Utf8 "
            "(Utf8(\"x\"))");
}

TEST(ChartRender, ValueRange) {
  const std::vector<NumericView> flat = {{{true, 5.0}, {false, 0.0}, {true, 5.0}}};
  EXPECT_EQ(plot_value_range(flat), (std::pair<double, double>{4.0, 6.0}));
  const std::vector<NumericView> spread = {{{true, 2.0}}, {{true, -1.0}, {false, 9.0}}};
  EXPECT_EQ(plot_value_range(spread), (std::pair<double, double>{-1.0, 2.0}));
  EXPECT_EQ(testing::error_of([] { plot_value_range(std::vector<NumericView>{{{false, 1.0}}}); }),
            "compatibility gate rejected operation: no plottable (non-missing) values in this plot");
}

TEST(ChartRender, LinesBreakAtMissingValues) {
  const std::string svg = render_plot_svg(
      request_of({{Scalar::int64(1), Scalar::float64(kNaN), Scalar::int64(3), Scalar::int64(4)}}, "a<b & c"));
  EXPECT_NE(svg.find("<text x=\"56\" y=\"18\" fill=\"#333\">a&lt;b &amp; c</text>"), std::string::npos);
  // One single-point run and one of two points; values 1..4 span the plot from 358 to 30.
  EXPECT_NE(svg.find("<polyline points=\"127.00,358.00\" fill=\"none\" stroke=\"#4e79a7\" stroke-width=\"2\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<polyline points=\"411.00,139.33 553.00,30.00\""), std::string::npos);
  EXPECT_EQ(count_of(svg, "<polyline"), 2u);
  EXPECT_NE(svg.find(">10</text>"), std::string::npos);  // the first series' labels name the categories
  EXPECT_EQ(svg.rfind("</svg>"), svg.size() - 6);
}

TEST(ChartRender, CategoriesFallBackToPositionsAndAreasFill) {
  PlotRequest r = request_of({{Scalar::int64(1), Scalar::int64(2), Scalar::int64(3)},
                              {Scalar::int64(1), Scalar::int64(2), Scalar::int64(3), Scalar::int64(4), Scalar::int64(5)}});
  r.kind = PlotKind::Area;
  const std::string svg = render_plot_svg(r);
  for (const char* label : {">0</text>", ">4</text>"}) EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_EQ(svg.find(">10</text>"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<polygon"), 2u);
  EXPECT_EQ(count_of(svg, "fill=\"#f28e2b\""), 2u);  // the second series' area and legend square

  r.kind = PlotKind::Bar;
  EXPECT_THROW(render_plot_svg(r), FrameError);
  EXPECT_THROW(render_plot_svg(request_of({})), FrameError);
}

TEST(ChartRender, FrameEntries) {
  DataFrame df = testing::frame_of({{"a", testing::ints({1, 2})}});
  const std::string svg = frame_plot_svg(df);
  EXPECT_EQ(frame_plot_html(df),
            "<div class=\"quorvin-plot\" style=\"display:inline-block;max-width:100%;height:auto;\">\n" + svg +
                "\n</div>");
}

}  // namespace qv::frame
