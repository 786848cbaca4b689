// Series chart methods: hist and the default chart as SVG, HTML or a file.
#include <string>

#include "frame/plot_render/chart_render.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/objects.h"
#include "python/plotting/plot_methods.h"
#include "python/series/series_helpers.h"

namespace qv::py {

namespace {
namespace series_define_plotting_local {

template <class F>
nb::object text_of(F&& render) {
  try {
    const std::string text = render();
    return nb::str(text.data(), text.size());
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace series_define_plotting_local
}  // namespace

void define_series_plotting(SeriesClass& cls) {
  using namespace series_define_plotting_local;
  cls.def(
      "hist",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        reject_plot_style_args(nb::len(args), kwargs);
        auto series = extract_shared<PySeries>(self);
        return series_hist_result(series->value);
      },
      nb::sig("def hist(self, *args, **kwargs)"), "Draw a histogram of the values as a PlotResult.");
  cls.def(
      "plot_to_svg",
      [](nb::handle self) {
        auto series = extract_shared<PySeries>(self);
        return text_of([&] { return frame::series_plot_svg(series->value); });
      },
      nb::sig("def plot_to_svg(self)"), "The SVG text of the Series' default chart.");
  cls.def(
      "plot_to_html",
      [](nb::handle self) {
        auto series = extract_shared<PySeries>(self);
        return text_of([&] { return frame::series_plot_html(series->value); });
      },
      nb::sig("def plot_to_html(self)"), "The Series' default chart as SVG inside an inline HTML div.");
  cls.def(
      "plot_to_file",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("plot_to_file", {pos_required("path")});
        BoundArgs a = sig.bind(args, kwargs);
        const std::string_view path = arg_str(a[0], "path");
        auto series = extract_shared<PySeries>(self);
        try {
          // The path is the caller's own choice of file: writing there is the job.
          series_plot_to_file(series->value, path);
        } catch (const qv::Error& e) {
          throw engine_error_to_pyerr(e);
        }
        return nb::none();
      },
      nb::sig("def plot_to_file(self, path)"),
      "Write the Series' default chart to `path`, in the format its extension names (.svg, .html, .htm, .md).");
}

}  // namespace qv::py
