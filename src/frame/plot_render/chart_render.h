// The chart renderer and the render entries of the default chart of a frame or Series.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "frame/plot_render/plot_request.h"

namespace qv::frame {

// The smallest and largest present values over the views; a flat range widens by 1 each
// way. CompatibilityRejected "no plottable (non-missing) values in this plot" without any.
std::pair<double, double> plot_value_range(std::span<const NumericView> views);

// Axis ticks: a whole number below 1e15 as an integer, else four decimals.
std::string plot_tick_text(double v);
// The value axis over [lo, hi] with up to eight of the category labels under the plot.
std::string plot_category_axes_svg(std::span<const std::string> categories, double lo, double hi);
struct LegendEntry {
  std::string_view name;
  std::string_view colour;
};
// One legend entry per item, at most six shown ("+{} more" beyond).
std::string plot_legend_svg(std::span<const LegendEntry> entries);
// The document's start tag, white background and escaped title.
std::string plot_svg_header(std::string_view title);
// The palette colour of a series position (seven colours, repeating).
std::string_view plot_colour(std::size_t position);

// The SVG document of a request (one line), or a FrameError. Draws the line and area kinds;
// the other kinds are refused.
std::string render_plot_svg(const PlotRequest& request);

// The inline plot division around an SVG document (three lines, no final line feed).
std::string plot_division_html(std::string_view svg);
// The default chart of a frame as SVG text, and that text inside the inline plot div.
std::string frame_plot_svg(const DataFrame& frame);
std::string frame_plot_html(const DataFrame& frame);
// The same for a Series.
std::string series_plot_svg(const Series& series);
std::string series_plot_html(const Series& series);

}  // namespace qv::frame
