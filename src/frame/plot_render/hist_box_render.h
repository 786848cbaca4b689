// Histograms and box plots: their requests, renderers and render entries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "frame/plot_render/plot_request.h"

namespace qv::frame {

struct HistogramRequest {
  std::string title;
  std::vector<PlotSeries> series;
  std::uint64_t bins = 10;
};

struct BoxPlotRequest {
  std::string title;
  std::vector<PlotSeries> series;
};

// One series per column, in column order; 10 bins for histograms.
HistogramRequest frame_hist_request(const DataFrame& frame);
BoxPlotRequest frame_boxplot_request(const DataFrame& frame);
HistogramRequest series_hist_request(const Series& series);

// Equal-width bins over the shared finite range, one band of bars per series. FrameError
// CompatibilityRejected for zero bins or no finite value.
std::string render_histogram_svg(std::span<const PlotSeries> series, std::uint64_t bins, std::string_view title);
// One box and whiskers (min, quartiles, max) per series with a finite value.
std::string render_boxplot_svg(std::span<const PlotSeries> series, std::string_view title);

// The entries: titled "histogram ({})" / "boxplot ({})" after the first series' name.
std::string histogram_request_svg(const HistogramRequest& request);
std::string boxplot_request_svg(const BoxPlotRequest& request);

}  // namespace qv::frame
