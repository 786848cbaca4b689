// Per-group plot data of a grouped Series: one plotted series per group, in group order.
#pragma once

#include <vector>

#include "frame/groupby/series_grouping.h"
#include "frame/plot_render/hist_box_render.h"
#include "frame/plot_render/plot_request.h"

namespace qv::frame {

// Each group's rows: named "<series name>[<group label>]", with their index labels,
// values and the key at the group's first row.
std::vector<PlotSeries> series_group_plot_frames(const SeriesGrouping& grouping);

// Titled "SeriesGroupBy.hist" with 10 bins.
HistogramRequest series_groupby_hist_frames(const SeriesGrouping& grouping);
// Titled "SeriesGroupBy.plot", the default line chart.
PlotRequest series_groupby_plot_frames(const SeriesGrouping& grouping);

}  // namespace qv::frame
