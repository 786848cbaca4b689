#include "python/plotting/plot_methods.h"

#include "frame/plot_render/hist_box_render.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/plotting/plot_result.h"

namespace qv::py {

namespace {
namespace plot_methods_local {

template <class F>
nb::object rendered(F&& render, const char* kind) {
  std::string svg;
  try {
    svg = render();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return new_plot_result_object(std::move(svg), kind);
}

}  // namespace plot_methods_local
}  // namespace

void reject_plot_style_args(std::size_t positional, nb::handle kwargs) {
  if (positional > 0 || (kwargs.is_valid() && PyDict_Check(kwargs.ptr()) && PyDict_Size(kwargs.ptr()) > 0)) {
    raise_not_supported("plotting arguments (quorvin draws a default SVG, not matplotlib)");
  }
}

nb::object series_hist_result(const frame::Series& series) {
  return plot_methods_local::rendered(
      [&] { return frame::histogram_request_svg(frame::series_hist_request(series)); }, "hist");
}

nb::object frame_hist_result(const frame::DataFrame& frame) {
  return plot_methods_local::rendered(
      [&] { return frame::histogram_request_svg(frame::frame_hist_request(frame)); }, "hist");
}

nb::object frame_boxplot_result(const frame::DataFrame& frame) {
  return plot_methods_local::rendered(
      [&] { return frame::boxplot_request_svg(frame::frame_boxplot_request(frame)); }, "box");
}

}  // namespace qv::py
