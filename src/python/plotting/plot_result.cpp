#include "python/plotting/plot_result.h"

#include <string_view>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "python/args/signature.h"
#include "python/io/writers/output_targets.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace plot_result_local {

nb::str text(const std::string& s) { return nb::str(s.data(), s.size()); }

std::string html_fragment(const PyPlotResult& r) {
  return fmt::format("<figure class=\"qv-plot qv-plot-{}\">\n{}\n</figure>", r.kind, r.svg);
}

std::string markdown_form(const PyPlotResult& r) {
  return fmt::format("<figure>\n{}\n<figcaption>Quorvin {} plot</figcaption>\n</figure>", r.svg, r.kind);
}

std::string html_page(const PyPlotResult& r, std::string_view title) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>{}</title>\n<style>\n"
      "body {{ margin: 0; padding: 24px; background: #ffffff; font-family: sans-serif; display: flex; "
      "justify-content: center; }}\nfigure {{ margin: 0; }}\n</style>\n</head>\n<body>\n<figure>\n{}\n</figure>\n"
      "</body>\n</html>",
      title, r.svg);
}

// The text after the last dot of the final name; none for a hidden-file name or "..".
std::optional<std::string> extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

template <class F>
auto with_result(nb::handle self, F&& f) {
  auto r = extract_shared<PyPlotResult>(self);
  return f(*r);
}

}  // namespace plot_result_local
}  // namespace

nb::object new_plot_result_object(std::string svg, std::string kind) {
  PyPlotResult value;
  value.svg = std::move(svg);
  value.kind = std::move(kind);
  return new_object(std::move(value));
}

void define_plot_result(nb::class_<PyPlotResult>& cls) {
  using namespace plot_result_local;
  auto svg = [](nb::handle self) { return with_result(self, [](const PyPlotResult& r) { return text(r.svg); }); };
  auto html = [](nb::handle self) {
    return with_result(self, [](const PyPlotResult& r) { return text(html_fragment(r)); });
  };
  cls.def("to_svg", svg, nb::sig("def to_svg(self)"), "Return the raw SVG XML string.");
  cls.def("_repr_svg_", svg, nb::sig("def _repr_svg_(self)"), "Jupyter notebook rich SVG display representation.");
  cls.def("__str__", svg);
  cls.def("to_html", html, nb::sig("def to_html(self)"),
          "Wrap the deterministic SVG in an HTML figure container suitable for notebook embedding.");
  cls.def("_repr_html_", html, nb::sig("def _repr_html_(self)"), "Jupyter notebook rich HTML display representation.");
  cls.def(
      "to_markdown",
      [](nb::handle self) { return with_result(self, [](const PyPlotResult& r) { return text(markdown_form(r)); }); },
      nb::sig("def to_markdown(self)"), "Render this plot to Markdown-compatible HTML embedding.");
  cls.def(
      "to_html_page",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("to_html_page", {pos("title")});
        BoundArgs a = sig.bind(args, kwargs);
        std::optional<std::string_view> title;
        if (a.given(0)) title = arg_opt_str(a[0], "title");
        return with_result(self, [&](const PyPlotResult& r) { return text(html_page(r, title ? *title : r.kind)); });
      },
      nb::sig("def to_html_page(self, title=None)"), "Render this plot to a complete, self-contained HTML5 page document.");
  cls.def(
      "save",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("save", {pos_required("path")});
        BoundArgs a = sig.bind(args, kwargs);
        const std::string_view path = arg_str(a[0], "path");
        std::string out = with_result(self, [&](const PyPlotResult& r) {
          const auto ext = extension_of(path);
          if (ext && (*ext == "md" || *ext == "markdown")) return markdown_form(r);
          if (ext && (*ext == "htm" || *ext == "html")) return html_page(r, r.kind);
          return r.svg;
        });
        // The path is the caller's own choice of file: writing there is the job.
        write_text_to_target(nb::str(path.data(), path.size()), std::move(out), false);
        return nb::none();
      },
      nb::sig("def save(self, path)"), "Save the rendered plot to disk (.svg, .html/.htm, or .md).");
  cls.def("__repr__", [](nb::handle self) {
    return with_result(self, [](const PyPlotResult& r) { return text(fmt::format("<Quorvin Plot: kind={}>", r.kind)); });
  });
}

}  // namespace qv::py
