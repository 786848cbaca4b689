#include "frame/plot_render/plot_request.h"

#include <cmath>

#include <fmt/format.h>

#include "frame/model/debug_render.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

PlotNumber plot_value_number(const PlotSeries& series, const types::Scalar& value) {
  using types::ScalarTag;
  switch (value.tag()) {
    case ScalarTag::Null: return {};
    case ScalarTag::Bool: return {true, value.as_bool() ? 1.0 : 0.0};
    case ScalarTag::Int64: return {true, static_cast<double>(value.as_int64())};
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (!std::isfinite(x)) return {};
      return {true, x};
    }
    default: break;
  }
  throw FrameError::compatibility_rejected(
      fmt::format("plot requires numeric values: series '{}' carries {} ({})", series.name,
                  types::dtype_debug(series.dtype), scalar_debug_text(value)));
}

std::vector<NumericView> plot_numeric_views(std::span<const PlotSeries> series) {
  std::vector<NumericView> out;
  out.reserve(series.size());
  for (const PlotSeries& s : series) {
    NumericView view;
    view.reserve(s.values.size());
    for (const types::Scalar& v : s.values) view.push_back(plot_value_number(s, v));
    out.push_back(std::move(view));
  }
  return out;
}

namespace {
namespace plot_request_local {

PlotSeries series_of_column(const DataFrame& frame, std::string_view name, const Column* column) {
  if (!column) QV_PANIC("column name listed in order must exist");
  const auto labels = index::index_values_slice(frame.index);
  const auto values = columnar::column_values(*column);
  PlotSeries s;
  s.name = std::string(name);
  s.labels.assign(labels.begin(), labels.end());
  s.values.assign(values.begin(), values.end());
  s.dtype = columnar::column_dtype(*column);
  return s;
}

}  // namespace plot_request_local
}  // namespace

PlotSeries column_plot_series(const DataFrame& frame, std::string_view name) {
  return plot_request_local::series_of_column(frame, name, column_lookup_materialized(frame.store, name));
}

PlotRequest frame_plot_request(const DataFrame& frame) {
  PlotRequest request;
  request.title = "DataFrame.plot";
  request.kind = PlotKind::Line;
  // By position: namesakes each plot their own values.
  const auto names = frame_column_names(frame);
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    request.series.push_back(plot_request_local::series_of_column(frame, names[i], frame_column_at(frame, i)));
  }
  return request;
}

PlotRequest series_plot_request(const Series& series) {
  const auto labels = index::index_values_slice(series.index);
  const auto values = columnar::column_values(series.values);
  PlotSeries s;
  s.name = series.name.text;
  s.labels.assign(labels.begin(), labels.end());
  s.values.assign(values.begin(), values.end());
  s.dtype = columnar::column_dtype(series.values);
  PlotRequest request;
  request.title = "Series.plot";
  request.kind = PlotKind::Line;
  request.series.push_back(std::move(s));
  return request;
}

}  // namespace qv::frame
