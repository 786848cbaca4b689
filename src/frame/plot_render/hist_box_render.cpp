#include "frame/plot_render/hist_box_render.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/plot_render/chart_render.h"

namespace qv::frame {

namespace {
namespace hist_box_render_local {

constexpr double kLeft = 56, kTop = 30, kWidth = 568, kHeight = 328, kBottom = 358;
constexpr double kFlatRange = 2.220446049250313e-16;

std::string two(double x) { return fmt::format("{:.2f}", x); }

std::string entry_title(std::string_view kind, std::span<const PlotSeries> series) {
  return fmt::format("{} ({})", kind, series.empty() ? std::string_view("values") : std::string_view(series[0].name));
}

// Present values are finite by the numeric view's rule.
std::vector<double> finite_values(const NumericView& view) {
  std::vector<double> out;
  for (const PlotNumber& p : view) {
    if (p.present) out.push_back(p.value);
  }
  return out;
}

double quantile(const std::vector<double>& sorted, double p) {
  const double t = static_cast<double>(sorted.size() - 1) * p;
  const auto f = static_cast<std::size_t>(std::floor(t));
  const auto g = static_cast<std::size_t>(std::ceil(t));
  return sorted[f] + (t - static_cast<double>(f)) * (sorted[g] - sorted[f]);
}

}  // namespace hist_box_render_local
}  // namespace

HistogramRequest frame_hist_request(const DataFrame& frame) {
  PlotRequest plot = frame_plot_request(frame);
  return HistogramRequest{"DataFrame.hist", std::move(plot.series), 10};
}

BoxPlotRequest frame_boxplot_request(const DataFrame& frame) {
  PlotRequest plot = frame_plot_request(frame);
  return BoxPlotRequest{"DataFrame.boxplot", std::move(plot.series)};
}

HistogramRequest series_hist_request(const Series& series) {
  PlotRequest plot = series_plot_request(series);
  return HistogramRequest{"Series.hist", std::move(plot.series), 10};
}

std::string render_histogram_svg(std::span<const PlotSeries> series, std::uint64_t bins, std::string_view title) {
  using namespace hist_box_render_local;
  if (bins == 0) throw FrameError::compatibility_rejected("histogram requires at least one bin");
  const std::vector<NumericView> views = plot_numeric_views(series);
  std::vector<std::vector<double>> values;
  double lo = INFINITY, hi = -INFINITY;
  for (const NumericView& view : views) {
    values.push_back(finite_values(view));
    for (double v : values.back()) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (!(lo <= hi)) throw FrameError::compatibility_rejected("no plottable (non-missing) values in this histogram");
  if (std::fabs(hi - lo) < kFlatRange) {
    lo -= 1;
    hi += 1;
  }
  const double width = (hi - lo) / static_cast<double>(bins);
  std::vector<std::vector<std::uint64_t>> counts(values.size(), std::vector<std::uint64_t>(bins, 0));
  std::uint64_t top = 0;
  for (std::size_t s = 0; s < values.size(); ++s) {
    for (double v : values[s]) {
      std::uint64_t bin = bins - 1;
      if (v < hi) {
        const double at = std::floor((v - lo) / width);
        bin = at <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(std::min(at, 1.8e19)), bins - 1);
      }
      top = std::max(top, ++counts[s][bin]);
    }
  }
  if (top == 0) top = 1;

  std::string out = plot_svg_header(title);
  const double n = static_cast<double>(series.size());
  const double band = kWidth / n;
  const double step = 0.85 * band / static_cast<double>(bins);
  const double bar = std::max(step - 1, 0.5);
  for (std::size_t s = 0; s < counts.size(); ++s) {
    const double start = kLeft + static_cast<double>(s) * band;
    const std::string_view colour = plot_colour(s);
    for (std::uint64_t j = 0; j < bins; ++j) {
      const std::uint64_t c = counts[s][j];
      if (c == 0) continue;
      const double t = static_cast<double>(c) / static_cast<double>(top) * kHeight;
      fmt::format_to(std::back_inserter(out),
                     "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"white\"/>",
                     two(start + static_cast<double>(j) * step), two(kBottom - t), two(bar), two(t), colour);
    }
  }
  std::vector<std::string> categories;
  categories.reserve(bins);
  for (std::uint64_t j = 0; j < bins; ++j) {
    categories.push_back(plot_tick_text(lo + (static_cast<double>(j) + 0.5) * width));
  }
  out += plot_category_axes_svg(categories, 0, static_cast<double>(top));
  std::vector<LegendEntry> legend;
  for (std::size_t s = 0; s < series.size(); ++s) legend.push_back({series[s].name, plot_colour(s)});
  out += plot_legend_svg(legend);
  out += "</svg>";
  return out;
}

std::string render_boxplot_svg(std::span<const PlotSeries> series, std::string_view title) {
  using namespace hist_box_render_local;
  const std::vector<NumericView> views = plot_numeric_views(series);
  struct Box {
    std::size_t position;
    std::vector<double> sorted;
  };
  std::vector<Box> boxes;
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = 0; i < views.size(); ++i) {
    std::vector<double> v = finite_values(views[i]);
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    lo = std::min(lo, v.front());
    hi = std::max(hi, v.back());
    boxes.push_back({i, std::move(v)});
  }
  if (boxes.empty()) throw FrameError::compatibility_rejected("no plottable (non-missing) values in this boxplot");
  if (std::fabs(hi - lo) < kFlatRange) {
    lo -= 1;
    hi += 1;
  }
  const auto y = [&](double v) { return (hi - v) / (hi - lo) * kHeight + kTop; };
  const double slot = kWidth / static_cast<double>(boxes.size());
  const double b = std::max(0.5 * slot, 1.0);
  const double h = b / 2;
  std::string out = plot_svg_header(title);
  std::vector<std::string> names;
  std::vector<LegendEntry> legend;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const std::vector<double>& v = boxes[k].sorted;
    const double c = (static_cast<double>(k) + 0.5) * slot + kLeft;
    const std::string_view colour = plot_colour(boxes[k].position);
    const double mn = y(v.front()), mx = y(v.back());
    const double q1 = y(quantile(v, 0.25)), med = y(quantile(v, 0.5)), q3 = y(quantile(v, 0.75));
    auto line = [&](double x1, double y1, double x2, double y2) {
      fmt::format_to(std::back_inserter(out), "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"{}\"/>",
                     two(x1), two(y1), two(x2), two(y2), colour);
    };
    line(c, mn, c, q1);
    line(c - h, mn, c + h, mn);
    line(c, q3, c, mx);
    line(c - h, mx, c + h, mx);
    fmt::format_to(std::back_inserter(out),
                   "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.35\" "
                   "stroke=\"{}\"/><line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"{}\" stroke-width=\"2\"/>",
                   two(c - h), two(q3), two(b), two(std::max(std::fabs(q1 - q3), 0.5)), colour, colour, two(c - h),
                   two(med), two(c + h), two(med), colour);
    names.push_back(series[boxes[k].position].name);
  }
  for (std::size_t k = 0; k < boxes.size(); ++k) legend.push_back({names[k], plot_colour(boxes[k].position)});
  out += plot_category_axes_svg(names, lo, hi);
  out += plot_legend_svg(legend);
  out += "</svg>";
  return out;
}

std::string histogram_request_svg(const HistogramRequest& request) {
  using namespace hist_box_render_local;
  return render_histogram_svg(request.series, request.bins, entry_title("histogram", request.series));
}

std::string boxplot_request_svg(const BoxPlotRequest& request) {
  using namespace hist_box_render_local;
  return render_boxplot_svg(request.series, entry_title("boxplot", request.series));
}


}  // namespace qv::frame
