// Saving a rendered chart to a file, in the format its extension names.
#pragma once

#include <string_view>

namespace qv::py {

// Writes the chart; throws FrameError CompatibilityRejected for raster formats and I/O failures.
void save_plot_file(std::string_view svg, std::string_view path, std::string_view title);

}  // namespace qv::py
