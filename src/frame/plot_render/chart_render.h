// The chart renderer and the render entries of a frame's default chart.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "frame/model/data_frame.h"
#include "frame/plot_render/plot_request.h"

namespace qv::frame {

// The smallest and largest present values over the views; a flat range widens by 1 each
// way. CompatibilityRejected "no plottable (non-missing) values in this plot" without any.
std::pair<double, double> plot_value_range(std::span<const NumericView> views);

// The SVG document of a request (one line), or a FrameError. Draws the line and area kinds;
// the other kinds are refused.
std::string render_plot_svg(const PlotRequest& request);

// The default chart of a frame as SVG text, and that text inside the inline plot div.
std::string frame_plot_svg(const DataFrame& frame);
std::string frame_plot_html(const DataFrame& frame);

}  // namespace qv::frame
