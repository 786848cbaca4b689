#include "frame/groupby/group_plot_frames.h"

#include <algorithm>
#include <span>
#include <utility>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "index/index.h"
#include "types/float_text.h"
#include "types/index_label.h"
#include "types/scalar_display.h"
#include "types/error.h"
#include "types/time_text.h"

namespace qv::frame {

namespace {
namespace group_plot_frames_local {

using types::Scalar;
using types::ScalarTag;

// A key value as a series name shows it.
std::string key_text(const Scalar& value) {
  if (value.is_missing()) return "NaN";
  switch (value.tag()) {
    case ScalarTag::Bool:
      return value.as_bool() ? "True" : "False";
    case ScalarTag::Int64:
      return std::to_string(value.as_int64());
    case ScalarTag::Float64:
      return types::float_display_text(value.as_f64());
    case ScalarTag::Utf8:
      return value.as_utf8();
    case ScalarTag::Timedelta64:
      return types::format_timedelta_ns(value.as_timedelta_ns());
    case ScalarTag::Datetime64:
      return types::format_datetime_ns(value.as_datetime_ns());
    case ScalarTag::Period: {
      std::string out;
      types::period_display_into(out, value.as_period());
      return out;
    }
    case ScalarTag::Interval:
      return types::interval_display(value.as_interval());
    case ScalarTag::Object:
      return types::object_value_display_text(value.as_object());
    case ScalarTag::Null:
      break;
  }
  return "NaN";
}

}  // namespace group_plot_frames_local
}  // namespace

std::vector<PlotSeries> frame_group_plot_frames(const FrameGrouping& grouping) {
  using namespace group_plot_frames_local;
  const DataFrame& frame = grouping.df();
  const GroupKeys groups = group_frame_by_keys(grouping);

  std::vector<std::span<const Scalar>> key_values;
  for (const std::string& key : grouping.keys) key_values.push_back(columnar::column_values(column_store_column(frame.store, key)));

  // Value columns by position, so that namesakes keep their own data.
  struct ValueColumn {
    std::string name;
    std::span<const Scalar> values;
    types::DType dtype;
  };
  std::vector<ValueColumn> value_columns;
  const auto names = frame_column_names(frame);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (std::find(grouping.keys.begin(), grouping.keys.end(), names[j]) != grouping.keys.end()) continue;
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column name listed in order must exist");
    value_columns.push_back({std::string(names[j]), columnar::column_values(*column), columnar::column_dtype(*column)});
  }

  std::vector<PlotSeries> out;
  if (value_columns.empty()) return out;
  const auto labels = index::index_values_slice(frame.index);
  for (const auto& rows : groups.rows) {
    const std::uint64_t first = rows.at(0);
    std::vector<Scalar> keys;
    std::string text;
    for (std::size_t k = 0; k < key_values.size(); ++k) {
      keys.push_back(key_values[k][first]);
      if (k > 0) text += ",";
      text += key_text(keys.back());
    }
    std::vector<types::IndexLabel> group_labels;
    group_labels.reserve(rows.size());
    for (const std::uint64_t r : rows) group_labels.push_back(labels[r]);
    for (const ValueColumn& c : value_columns) {
      PlotSeries s;
      s.name = c.name + "[" + text + "]";
      s.labels = group_labels;
      s.values.reserve(rows.size());
      for (const std::uint64_t r : rows) s.values.push_back(c.values[r]);
      s.name_values = keys;
      s.dtype = c.dtype;
      out.push_back(std::move(s));
    }
  }
  return out;
}

HistogramRequest frame_groupby_hist_frames(const FrameGrouping& grouping) {
  HistogramRequest request;
  request.title = "DataFrameGroupBy.hist";
  request.series = frame_group_plot_frames(grouping);
  request.bins = 10;
  return request;
}

PlotRequest frame_groupby_plot_frames(const FrameGrouping& grouping) {
  PlotRequest request;
  request.title = "DataFrameGroupBy.plot";
  request.series = frame_group_plot_frames(grouping);
  request.kind = PlotKind::Line;
  return request;
}

BoxPlotRequest frame_groupby_box_frames(const FrameGrouping& grouping) {
  BoxPlotRequest request;
  request.title = "DataFrameGroupBy.boxplot";
  request.series = frame_group_plot_frames(grouping);
  return request;
}

}  // namespace qv::frame
