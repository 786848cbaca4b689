// The grouped window constructors (rolling, expanding, ewm, resample) and the grouped charts
// (plot, hist, boxplot).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/groupby/group_plot_frames.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/plot_render/chart_render.h"
#include "frame/plot_render/hist_box_render.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/errors/py_errors.h"
#include "python/groupby/grouped_ops.h"
#include "python/groupby/groupby_methods.h"
#include "python/groupby/groupby_state.h"
#include "python/module/new_objects.h"
#include "python/plotting/plot_methods.h"
#include "python/plotting/plot_result.h"

namespace qv::py {

namespace {
namespace groupby_windows_local {

// Each group's ascending row positions from the per-row group codes; rows without a code
// belong to no group.
std::vector<std::vector<std::uint64_t>> rows_by_code(const frame::Column& codes, std::uint64_t group_count) {
  std::vector<std::vector<std::uint64_t>> rows(group_count);
  const std::span<const types::Scalar> values = columnar::column_values(codes);
  for (std::uint64_t r = 0; r < values.size(); ++r) {
    const types::Scalar& v = values[r];
    if (v.is_missing() || !v.is(types::ScalarTag::Int64)) continue;
    const std::int64_t code = v.as_int64();
    if (code < 0 || static_cast<std::uint64_t>(code) >= group_count) continue;
    rows[static_cast<std::uint64_t>(code)].push_back(r);
  }
  return rows;
}

nb::object window_body(nb::handle self, nb::handle args, nb::handle kwargs, std::string_view kind) {
  auto state = borrow_groupby(self);
  return new_grouped_window_object(make_grouped_window(*state, kind, args, kwargs));
}
nb::object rolling_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return window_body(self, args, kwargs, "rolling");
}
nb::object expanding_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return window_body(self, args, kwargs, "expanding");
}
nb::object ewm_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return window_body(self, args, kwargs, "ewm");
}
nb::object resample_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return window_body(self, args, kwargs, "resample");
}

// Refuses every argument, groups the frame and renders the chart the request makes.
template <class Render>
nb::object chart(nb::handle self, nb::handle args, nb::handle kwargs, const char* kind, Render&& render) {
  const std::size_t positional = args.is_valid() ? static_cast<std::size_t>(PyTuple_Size(args.ptr())) : 0;
  reject_plot_style_args(positional, kwargs);
  auto state = borrow_groupby(self);
  std::string svg = with_engine_errors([&] { return render(py_frame_groupby(*state)); });
  return new_plot_result_object(std::move(svg), kind);
}
nb::object plot_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return chart(self, args, kwargs, "plot", [](const frame::FrameGrouping& g) {
    return frame::render_plot_svg(frame::frame_groupby_plot_frames(g));
  });
}
nb::object hist_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return chart(self, args, kwargs, "hist", [](const frame::FrameGrouping& g) {
    const frame::HistogramRequest request = frame::frame_groupby_hist_frames(g);
    return frame::render_histogram_svg(request.series, request.bins, request.title);
  });
}
nb::object boxplot_body(nb::handle self, nb::handle args, nb::handle kwargs) {
  return chart(self, args, kwargs, "boxplot", [](const frame::FrameGrouping& g) {
    const frame::BoxPlotRequest request = frame::frame_groupby_box_frames(g);
    return frame::render_boxplot_svg(request.series, request.title);
  });
}

}  // namespace groupby_windows_local
}  // namespace

PyGroupedWindow make_grouped_window(const PyDataFrameGroupBy& s, std::string_view kind, nb::handle args,
                                    nb::handle kwargs) {
  using namespace groupby_windows_local;
  if (!s.as_index) raise_not_supported(fmt::format("DataFrameGroupBy.{} with as_index=False", kind));
  frame::GroupRowCodes codes = with_engine_errors([&] { return frame::group_row_labels(py_frame_groupby(s)); });
  // resample keeps the key columns: its windows may be keyed by one of them.
  std::vector<std::string> columns;
  if (kind == "resample") {
    for (std::string_view name : frame::frame_column_names(s.frame)) columns.emplace_back(name);
  } else {
    columns = groupby_value_columns(s);
  }
  frame::DataFrame values = with_engine_errors([&] { return frame::select_columns(s.frame, columns); });

  const nb::handle call_kwargs = has_keyword_items(kwargs) ? kwargs : nb::handle();
  nb::object call_args = args.is_valid() ? nb::borrow(args) : nb::object(nb::tuple());
  nb::object window = py_call_method(new_dataframe_object(frame::frame_clone(values)), std::string(kind).c_str(),
                                     call_args, call_kwargs);

  PyGroupedWindow out;
  out.kind = std::string(kind);
  out.values = std::move(values);
  const std::span<const types::IndexLabel> labels = index::index_values_slice(codes.labels);
  out.group_labels.assign(labels.begin(), labels.end());
  out.group_rows = rows_by_code(codes.codes, labels.size());
  out.key_index = std::move(codes.labels);
  out.key_names = s.key_names;
  out.label_source = s.label_source;
  out.args = std::move(call_args);
  if (call_kwargs.is_valid()) out.kwargs = nb::borrow(call_kwargs);
  out.window = std::move(window);
  return out;
}

std::span<const PyMethodDef> groupby_window_methods() {
  using namespace groupby_windows_local;
  static const std::array<PyMethodDef, 7> methods = {
      QV_GROUPBY_METHOD("rolling", rolling_body,
                        "rolling($self, *args, **kwargs)\n--\n\n"
                        "A rolling window over each group's rows."),
      QV_GROUPBY_METHOD("expanding", expanding_body,
                        "expanding($self, *args, **kwargs)\n--\n\n"
                        "An expanding window over each group's rows."),
      QV_GROUPBY_METHOD("ewm", ewm_body,
                        "ewm($self, *args, **kwargs)\n--\n\n"
                        "An exponentially weighted window over each group's rows."),
      QV_GROUPBY_METHOD("resample", resample_body,
                        "resample($self, *args, **kwargs)\n--\n\n"
                        "A resampling of each group's rows."),
      QV_GROUPBY_METHOD("plot", plot_body,
                        "plot($self, *args, **kwargs)\n--\n\n"
                        "The default chart of the groups as SVG."),
      QV_GROUPBY_METHOD("hist", hist_body,
                        "hist($self, *args, **kwargs)\n--\n\n"
                        "A histogram of the groups as SVG."),
      QV_GROUPBY_METHOD("boxplot", boxplot_body,
                        "boxplot($self, *args, **kwargs)\n--\n\n"
                        "A box plot of the groups as SVG."),
  };
  return methods;
}

}  // namespace qv::py
