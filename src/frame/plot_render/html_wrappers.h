// Text escaping and the two HTML wrappers of a finished chart.
#pragma once

#include <string>
#include <string_view>

namespace qv::frame {

// & < > " ' become entities; everything else is copied.
std::string svg_escape(std::string_view text);
// <div class="quorvin-plot">, the SVG, </div>, each on its own line.
std::string wrap_plot_html(std::string_view svg);
// A stand-alone HTML page showing the chart, titled with the escaped title.
std::string plot_html_page(std::string_view svg, std::string_view title);

}  // namespace qv::frame
