// Entries from a frame to charts and to styled HTML.
#include <string>

#include "frame/plot_render/chart_render.h"
#include "frame/plot_render/plot_request.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/module_add.h"
#include "python/module/objects.h"
#include "python/plotting/plot_files.h"
#include "python/plotting/plot_methods.h"
#include "python/styler/styler.h"

namespace qv::py {

namespace {
namespace frame_plotting_local {

nb::object text_result(const std::string& text) { return nb::str(text.data(), text.size()); }

// The descriptors have checked the receiver's type.
SharedRef<PyDataFrame> frame_of(PyObject* self) {
  return borrow_shared(*nb::inst_ptr<PyDataFrame>(self), nb::borrow(self));
}

template <class F>
nb::object with_engine_errors(F&& body) {
  try {
    return body();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

PyObject* plot_to_svg_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    auto frame = frame_of(self);
    return with_engine_errors([&] { return text_result(frame::frame_plot_svg(frame->value)); });
  });
}

PyObject* plot_to_html_method(PyObject* self, PyObject*) {
  return function_entry([&] {
    auto frame = frame_of(self);
    return with_engine_errors([&] { return text_result(frame::frame_plot_html(frame->value)); });
  });
}

PyObject* plot_to_file_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return function_entry([&] {
    static const Signature sig("plot_to_file", {pos_required("path")});
    BoundArgs a = sig.bind(args, kwargs);
    const std::string_view path = arg_str(a[0], "path");
    auto frame = frame_of(self);
    return with_engine_errors([&] {
      // The path is the caller's own choice of file: writing there is the job.
      const frame::PlotRequest request = frame::frame_plot_request(frame->value);
      const std::string svg = frame::render_plot_svg(request);
      save_plot_file(svg, path, request.title);
      return nb::none();
    });
  });
}

PyMethodDef plot_methods[] = {
    {"plot_to_svg", &plot_to_svg_method, METH_NOARGS,
     "plot_to_svg($self)\n--\n\nThe SVG text of the frame's default chart."},
    {"plot_to_html", &plot_to_html_method, METH_NOARGS,
     "plot_to_html($self)\n--\n\nThe frame's default chart as SVG inside an inline HTML div."},
    {"plot_to_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&plot_to_file_method)),
     METH_VARARGS | METH_KEYWORDS,
     "plot_to_file($self, path)\n--\n\nWrites the frame's default chart to `path`, in the format "
     "its extension names (.svg, .html, .htm, .md)."},
};

}  // namespace frame_plotting_local
}  // namespace

void define_frame_plotting(FrameClass& cls) {
  using namespace frame_plotting_local;
  add_method_records(cls, plot_methods);
  cls.def_prop_ro(
      "plot",
      [](nb::handle self) {
        auto frame = extract_shared<PyDataFrame>(self);
        PyPlotAccessor accessor;
        accessor.frame = frame::frame_clone(frame->value);
        return new_object(std::move(accessor));
      },
      "A plot accessor over a copy of this frame.");
  cls.def(
      "hist",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        reject_plot_style_args(nb::len(args), kwargs);
        auto frame = extract_shared<PyDataFrame>(self);
        return frame_hist_result(frame->value);
      },
      nb::sig("def hist(self, *args, **kwargs)"), "Draw one histogram per column as a PlotResult.");
  cls.def(
      "boxplot",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        reject_plot_style_args(nb::len(args), kwargs);
        auto frame = extract_shared<PyDataFrame>(self);
        return frame_boxplot_result(frame->value);
      },
      nb::sig("def boxplot(self, *args, **kwargs)"), "Draw one box plot per column as a PlotResult.");
  cls.def_prop_ro(
      "style", [](nb::handle self) { return new_styler_object(styler_from_frame(self)); },
      "A new Styler over this frame, read as a property.");
}

}  // namespace qv::py
