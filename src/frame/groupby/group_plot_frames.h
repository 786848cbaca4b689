// Plot data of a grouped frame: one series per group and value column, and the chart,
// histogram and box-plot requests the renderers take.
#pragma once

#include <string>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/plot_render/hist_box_render.h"
#include "frame/plot_render/plot_request.h"
#include "types/scalar.h"

namespace qv::frame {

// Group by group in group order, value column by value column in frame order. A series
// is named "<column>[<key texts joined by ','>]" and holds the group's row labels and the
// column's values at its rows, the key values at its first row and the column's dtype.
// Namesake value columns each give their own data.
std::vector<PlotSeries> frame_group_plot_frames(const FrameGrouping& grouping);

// Titled "DataFrameGroupBy.hist", 10 bins.
HistogramRequest frame_groupby_hist_frames(const FrameGrouping& grouping);
// Titled "DataFrameGroupBy.plot", the default chart.
PlotRequest frame_groupby_plot_frames(const FrameGrouping& grouping);
// Titled "DataFrameGroupBy.boxplot".
BoxPlotRequest frame_groupby_box_frames(const FrameGrouping& grouping);

}  // namespace qv::frame
