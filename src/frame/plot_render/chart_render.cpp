#include "frame/plot_render/chart_render.h"
#include "frame/render/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/plot_render/html_wrappers.h"
#include "types/float_text.h"

namespace qv::frame {

namespace {
namespace chart_render_local {

constexpr double kLeft = 56, kTop = 30, kWidth = 568, kHeight = 328, kBottom = 358;
constexpr std::string_view kPalette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2",
                                         "#59a14f", "#edc948", "#b07aa1"};

std::string_view colour(std::size_t k) { return kPalette[k % 7]; }

// Fixed point with two decimals, rounded from the exact binary value.
std::string two(double x) { return fmt::format("{:.2f}", x); }

std::string label_text(const types::IndexLabel& label) {
  using K = types::IndexLabelKind;
  switch (label.kind()) {
    case K::Null: return "NaN";
    case K::Bool: return label.as_bool() ? "True" : "False";
    case K::Float64: return types::float_display_text(label.as_f64());
    default: return types::label_to_string(label);
  }
}


std::string first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0, seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

}  // namespace chart_render_local
}  // namespace

std::string plot_tick_text(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(v));
  return fmt::format("{:.4f}", v);
}

std::string plot_category_axes_svg(std::span<const std::string> categories, double lo, double hi) {
  using namespace chart_render_local;
  std::string out;
  for (int i = 0; i <= 4; ++i) {
    const double v = hi - (hi - lo) * i * 0.25;
    const double y = kTop + i * 0.25 * kHeight;
    out += fmt::format(
        "<line x1=\"56\" y1=\"{}\" x2=\"624\" y2=\"{}\" stroke=\"#e5e5e5\"/><text x=\"50\" y=\"{}\" "
        "text-anchor=\"end\" fill=\"#666\">{}</text>",
        two(y), two(y), two(y + 4), svg_escape(plot_tick_text(v)));
  }
  out += "<line x1=\"56\" y1=\"30\" x2=\"56\" y2=\"358\" stroke=\"#333\"/>"
         "<line x1=\"56\" y1=\"358\" x2=\"624\" y2=\"358\" stroke=\"#333\"/>";
  const std::size_t c = categories.size();
  if (c == 0) return out;
  const std::size_t step = (c + 7) / 8;
  for (std::size_t i = 0; i < c; i += step) {
    const double x = (static_cast<double>(i) + 0.5) * kWidth / static_cast<double>(c) + kLeft;
    out += fmt::format("<text x=\"{}\" y=\"372.00\" text-anchor=\"middle\" fill=\"#666\">{}</text>", two(x),
                       svg_escape(categories[i]));
  }
  return out;
}

std::string plot_legend_svg(std::span<const LegendEntry> entries) {
  using namespace chart_render_local;
  const std::size_t n = entries.size();
  if (n == 0) return {};
  const std::size_t slots = std::min<std::size_t>(n, 6);
  const double w = std::min(kWidth / static_cast<double>(slots), 140.0);
  const std::size_t shown = n <= 6 ? n : 5;
  const double budget = std::floor((w - 20) / 7);
  const std::size_t c = budget < 0 ? 0 : static_cast<std::size_t>(budget);
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) {
    const double x = static_cast<double>(i) * w + kLeft;
    std::string label(entries[i].name);
    if (c >= 4 && char_count(label) > c) label = first_chars(label, c - 1) + "\u2026";
    out += fmt::format(
        "<rect x=\"{}\" y=\"381.00\" width=\"10\" height=\"10\" fill=\"{}\"/><text x=\"{}\" y=\"390.00\" "
        "fill=\"#333\">{}</text>",
        two(x), entries[i].colour, two(x + 14), svg_escape(label));
  }
  if (n >= 7) {
    out += fmt::format("<text x=\"{}\" y=\"390.00\" fill=\"#666\">+{} more</text>", two(5 * w + kLeft), n - 5);
  }
  return out;
}

std::string plot_svg_header(std::string_view title) {
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"400\" viewBox=\"0 0 640 400\" "
      "font-family=\"monospace\" font-size=\"11\"><rect width=\"640\" height=\"400\" fill=\"white\"/>"
      "<text x=\"56\" y=\"18\" fill=\"#333\">";
  out += svg_escape(title);
  out += "</text>";
  return out;
}

std::string_view plot_colour(std::size_t position) { return chart_render_local::colour(position); }

std::pair<double, double> plot_value_range(std::span<const NumericView> views) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  bool any = false;
  for (const NumericView& view : views) {
    for (const PlotNumber& p : view) {
      if (!p.present) continue;
      any = true;
      lo = std::min(lo, p.value);
      hi = std::max(hi, p.value);
    }
  }
  if (!any) throw FrameError::compatibility_rejected("no plottable (non-missing) values in this plot");
  if (std::fabs(hi - lo) < 2.220446049250313e-16) return {lo - 1, hi + 1};
  return {lo, hi};
}

std::string render_plot_svg(const PlotRequest& request) {
  using namespace chart_render_local;
  if (request.kind != PlotKind::Line && request.kind != PlotKind::Area) {
    throw FrameError::compatibility_rejected(
        fmt::format("plot kind {} is not supported by quorvin yet", static_cast<int>(request.kind)));
  }
  const std::vector<NumericView> views = plot_numeric_views(request.series);
  const auto [lo, hi] = plot_value_range(views);
  const std::size_t n = request.series.size();
  std::size_t m = 0;
  for (const PlotSeries& s : request.series) m = std::max(m, s.values.size());
  std::vector<std::string> categories;
  const auto& first_labels = request.series.front().labels;
  categories.reserve(m);
  for (std::size_t j = 0; j < m; ++j) {
    categories.push_back(first_labels.size() >= m ? label_text(first_labels[j]) : std::to_string(j));
  }
  const double slots = static_cast<double>(std::max<std::size_t>(m, 1));

  std::string body;
  for (std::size_t i = 0; i < n; ++i) {
    // A missing value breaks the line; leading and trailing ones leave no trace.
    std::vector<std::vector<std::pair<double, double>>> runs(1);
    for (std::size_t j = 0; j < views[i].size(); ++j) {
      const PlotNumber& p = views[i][j];
      if (p.present) {
        runs.back().emplace_back(kLeft + (static_cast<double>(j) + 0.5) * kWidth / slots,
                                 kTop + (hi - p.value) / (hi - lo) * kHeight);
      } else if (!runs.back().empty()) {
        runs.emplace_back();
      }
    }
    for (const auto& run : runs) {
      if (run.empty()) continue;
      std::string points;
      for (const auto& [x, y] : run) {
        if (!points.empty()) points += ' ';
        points += two(x) + "," + two(y);
      }
      if (request.kind == PlotKind::Area) {
        body += fmt::format(
            "<polygon points=\"{},{} {} {},{}\" fill=\"{}\" fill-opacity=\"0.25\" stroke=\"none\"/>",
            two(run.front().first), two(kBottom), points, two(run.back().first), two(kBottom), colour(i));
      }
      body += fmt::format("<polyline points=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\"/>", points,
                          colour(i));
    }
  }

  std::string out = plot_svg_header(request.title);
  out += body;
  out += plot_category_axes_svg(categories, lo, hi);
  std::vector<LegendEntry> legend;
  for (std::size_t i = 0; i < n; ++i) legend.push_back({request.series[i].name, colour(i)});
  out += plot_legend_svg(legend);
  out += "</svg>";
  return out;
}

std::string frame_plot_svg(const DataFrame& frame) { return render_plot_svg(frame_plot_request(frame)); }

std::string plot_division_html(std::string_view svg) {
  std::string out = "<div class=\"quorvin-plot\" style=\"display:inline-block;max-width:100%;height:auto;\">\n";
  out += svg;
  out += "\n</div>";
  return out;
}

std::string frame_plot_html(const DataFrame& frame) { return plot_division_html(frame_plot_svg(frame)); }

std::string series_plot_svg(const Series& series) { return render_plot_svg(series_plot_request(series)); }

std::string series_plot_html(const Series& series) { return plot_division_html(series_plot_svg(series)); }

}  // namespace qv::frame
