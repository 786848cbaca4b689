#include "frame/groupby/series_group_plot.h"

#include <string>
#include <utility>

#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

std::vector<PlotSeries> series_group_plot_frames(const SeriesGrouping& grouping) {
  const SeriesGroupKeys keys = factorize_series_key(grouping);
  const auto values = columnar::column_values(grouping.series.values);
  const auto labels = index::index_values_slice(grouping.series.index);
  const auto key_values = columnar::column_values(grouping.key.values);
  const types::DType dtype = columnar::column_dtype(grouping.series.values);
  std::vector<PlotSeries> out;
  out.reserve(keys.group_count());
  for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
    const auto it = keys.group_of.find(keys.keys[g]);
    if (it == keys.group_of.end()) QV_PANIC("group key listed in order must exist");
    const std::vector<std::uint64_t>& rows = keys.rows[it->second];
    PlotSeries series;
    series.name = grouping.series.name.text + "[";
    types::label_display(keys.labels[g], series.name);
    series.name += "]";
    series.labels.reserve(rows.size());
    series.values.reserve(rows.size());
    for (const std::uint64_t row : rows) {
      series.labels.push_back(labels[row]);
      series.values.push_back(values[row]);
    }
    if (!rows.empty()) series.name_values = std::vector<types::Scalar>{key_values[rows.front()]};
    series.dtype = dtype;
    out.push_back(std::move(series));
  }
  return out;
}

HistogramRequest series_groupby_hist_frames(const SeriesGrouping& grouping) {
  return HistogramRequest{"SeriesGroupBy.hist", series_group_plot_frames(grouping), 10};
}

PlotRequest series_groupby_plot_frames(const SeriesGrouping& grouping) {
  return PlotRequest{"SeriesGroupBy.plot", series_group_plot_frames(grouping), PlotKind::Line};
}

}  // namespace qv::frame
