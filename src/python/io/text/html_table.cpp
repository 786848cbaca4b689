#include "python/io/text/html_table.h"

#include <Python.h>

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/render/frame_html.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/io/writers/output_targets.h"
#include "python/module/objects.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {
namespace html_table_local {

// The URL schemes that make a cell a link; compared exactly, case-sensitively.
constexpr std::array<std::string_view, 30> kLinkSchemes = {
    "file",  "ftp",   "git",   "git+ssh", "gopher",  "hdl",    "http", "https", "imap", "itms-services",
    "mms",   "nfs",   "nntp",  "prospero", "rsync",  "rtsp",   "rtsps", "rtspu", "sftp", "shttp",
    "sip",   "sips",  "snews", "svn",     "svn+ssh", "tel",    "telnet", "wais", "ws",   "wss"};

bool is_link_scheme(std::string_view scheme) {
  for (std::string_view s : kLinkSchemes) {
    if (s == scheme) return true;
  }
  return false;
}

std::string_view utf8_of(nb::handle text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (utf8 == nullptr) throw nb::python_error();
  return {utf8, static_cast<std::size_t>(size)};
}

std::string class_part(nb::handle classes) {
  if (!classes.is_valid() || classes.is_none()) return {};
  std::string out;
  if (PyUnicode_Check(classes.ptr())) {
    out += ' ';
    frame::html_escape_into(out, utf8_of(classes), true);
    return out;
  }
  nb::object it = nb::steal(PyObject_GetIter(classes.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    if (!PyUnicode_Check(item.ptr())) {
      raise_type_error(fmt::format("classes must be a str or a list of str, not {}", type_name_of(item)));
    }
    out += ' ';
    frame::html_escape_into(out, utf8_of(item), true);
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

std::string border_part(nb::handle border) {
  if (!border.is_valid() || border.is_none()) return " border=\"1\"";
  if (PyBool_Check(border.ptr())) return border.ptr() == Py_True ? " border=\"1\"" : "";
  const std::int64_t value = arg_i64(border, "border");
  return value == 0 ? std::string() : fmt::format(" border=\"{}\"", value);
}

bool is_multiindex_frame(const frame::DataFrame& frame) {
  return frame::frame_row_multiindex(frame) != nullptr || frame.index.row_multiindex() != nullptr ||
         frame.column_multiindex.has_value();
}

void tr_open(std::string& out) { out += "    <tr>\n"; }
void tr_close(std::string& out) { out += "    </tr>\n"; }

std::string flat_table(const frame::DataFrame& frame, const HtmlOptions& o, const std::string& tag) {
  const HtmlCellTexts texts = html_cell_texts(frame, o);
  nb::object url_parser;
  if (o.render_links) url_parser = nb::module_::import_("urllib.parse").attr("urlparse");

  const std::uint64_t cols = texts.columns.size();
  const std::uint64_t rows = texts.row_labels.size();
  const std::optional<index::LabelName>& columns_name = frame.columns.name;
  const std::optional<index::LabelName>& index_name = frame.index.name();
  const bool show_columns_name = o.header && o.index_names && columns_name.has_value();
  const bool show_index_name = o.index && o.index_names && index_name.has_value();
  const char* row_tag = o.bold_rows ? "th" : "td";

  std::string out;
  out += tag;
  out += '\n';
  const bool thead = o.header || show_index_name;
  if (thead) out += "  <thead>\n";
  if (o.header) {
    out += "    <tr style=\"text-align: ";
    frame::html_escape_into(out, o.justify ? std::string_view(*o.justify) : std::string_view("right"), true);
    out += ";\">\n";
    if (o.index || show_columns_name) {
      render_html_cell(out, o.escape, url_parser, "th", show_columns_name ? columns_name->text : std::string());
    }
    for (const std::string& h : texts.header) render_html_cell(out, o.escape, url_parser, "th", h);
    tr_close(out);
  }
  if (show_index_name) {
    tr_open(out);
    render_html_cell(out, o.escape, url_parser, "th", index_name->text);
    for (std::uint64_t j = 0; j < cols; ++j) out += "      <th></th>\n";
    tr_close(out);
  }
  if (thead) out += "  </thead>\n";
  out += "  <tbody>\n";
  for (std::uint64_t r = 0; r < rows; ++r) {
    tr_open(out);
    if (o.index) {
      render_html_cell(out, o.escape, url_parser, row_tag, texts.row_labels[r]);
    } else if (show_columns_name) {
      render_html_cell(out, o.escape, url_parser, row_tag, "");
    }
    for (std::uint64_t c = 0; c < cols; ++c) {
      const std::vector<std::string>& column = texts.columns[c];
      render_html_cell(out, o.escape, url_parser, "td", r < column.size() ? std::string_view(column[r]) : "");
    }
    tr_close(out);
  }
  out += "  </tbody>\n</table>";
  return out;
}

}  // namespace html_table_local
}  // namespace

std::string html_table_tag(nb::handle border, nb::handle classes, const std::optional<std::string>& table_id) {
  using namespace html_table_local;
  const std::string b = border_part(border);
  const std::string c = class_part(classes);
  std::string id;
  if (table_id) {
    id = " id=\"";
    frame::html_escape_into(id, *table_id, true);
    id += '"';
  }
  return fmt::format("<table{} class=\"dataframe{}\"{}>", b, c, id);
}

void render_html_cell(std::string& out, bool escape, nb::handle url_parser, std::string_view tag,
                      std::string_view text) {
  using namespace html_table_local;
  std::string escaped;
  std::string_view shown;
  if (escape) {
    escaped = frame::html_escape(text, false);
    shown = types::trim_white_space(escaped);
  } else {
    shown = types::trim_white_space(text);
  }
  if (url_parser.is_valid()) {
    nb::object parsed = url_parser(nb::str(shown.data(), shown.size()));
    nb::object scheme = parsed.attr("scheme");
    if (!PyUnicode_Check(scheme.ptr())) {
      raise_type_error(fmt::format("url scheme must be str, not {}", type_name_of(scheme)));
    }
    if (is_link_scheme(utf8_of(scheme))) {
      out += fmt::format("      <{}><a href=\"", tag);
      frame::html_escape_into(out, types::trim_white_space(text), true);
      out += fmt::format("\" target=\"_blank\">{}</a></{}>\n", shown, tag);
      return;
    }
  }
  out += fmt::format("      <{}>{}</{}>\n", tag, shown, tag);
}

std::string frame_to_html(const frame::DataFrame& frame, const HtmlOptions& o) {
  using namespace html_table_local;
  if (is_multiindex_frame(frame)) {
    const bool formatters_none = !o.formatters.is_valid() || o.formatters.is_none();
    const bool float_format_none = !o.float_format.is_valid() || o.float_format.is_none();
    reject_unsupported_kwargs("DataFrame.to_html of a MultiIndex frame",
                              {{"header", o.header},
                               {"na_rep", o.na_rep == "NaN"},
                               {"formatters", formatters_none},
                               {"float_format", float_format_none},
                               {"index_names", o.index_names},
                               {"justify", !o.justify.has_value()},
                               {"decimal", o.decimal == "."},
                               {"bold_rows", o.bold_rows},
                               {"escape", o.escape},
                               {"render_links", !o.render_links}});
    const std::string tag = html_table_tag(o.border, o.classes, o.table_id);
    std::string text = frame::engine_frame_html(frame, o.index);
    static constexpr std::string_view kDefaultTag = "<table border=\"1\" class=\"dataframe\">";
    const std::size_t at = text.find(kDefaultTag);
    if (at != std::string::npos) text.replace(at, kDefaultTag.size(), tag);
    return text;
  }
  return flat_table(frame, o, html_table_tag(o.border, o.classes, o.table_id));
}

nb::object frame_to_html_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace html_table_local;
  static const Signature sig(
      "DataFrame.to_html",
      {pos("buf"), pos("columns"), pos("col_space"), pos("header"), pos("index"), pos("na_rep"),
       pos("formatters"), pos("float_format"), pos("sparsify"), pos("index_names"), pos("justify"),
       pos("max_rows"), pos("max_cols"), pos("show_dimensions"), pos("decimal"), pos("bold_rows"),
       pos("classes"), pos("escape"), pos("notebook"), pos("border"), pos("table_id"), pos("render_links"),
       pos("encoding")});
  BoundArgs a = sig.bind(args, kwargs);
  HtmlOptions o;
  o.buf = a[0];
  o.columns = a[1];
  if (a.given(3)) o.header = arg_bool(a[3], "header");
  if (a.given(4)) o.index = arg_bool(a[4], "index");
  if (a.given(5)) o.na_rep = std::string(arg_str(a[5], "na_rep"));
  o.formatters = a[6];
  o.float_format = a[7];
  if (a.given(9)) o.index_names = arg_bool(a[9], "index_names");
  if (a.given(10)) {
    if (std::optional<std::string_view> j = arg_opt_str(a[10], "justify")) o.justify = std::string(*j);
  }
  const std::optional<std::uint64_t> max_rows = a.given(11) ? arg_opt_count(a[11], "max_rows") : std::nullopt;
  const std::optional<std::uint64_t> max_cols = a.given(12) ? arg_opt_count(a[12], "max_cols") : std::nullopt;
  const bool show_dimensions = a.given(13) ? arg_bool(a[13], "show_dimensions") : false;
  if (a.given(14)) o.decimal = std::string(arg_str(a[14], "decimal"));
  if (a.given(15)) o.bold_rows = arg_bool(a[15], "bold_rows");
  o.classes = a[16];
  if (a.given(17)) o.escape = arg_bool(a[17], "escape");
  const bool notebook = a.given(18) ? arg_bool(a[18], "notebook") : false;
  o.border = a[19];
  if (a.given(20)) {
    if (std::optional<std::string_view> t = arg_opt_str(a[20], "table_id")) o.table_id = std::string(*t);
  }
  if (a.given(21)) o.render_links = arg_bool(a[21], "render_links");
  const std::optional<std::string_view> encoding = a.given(22) ? arg_opt_str(a[22], "encoding") : std::nullopt;

  reject_unsupported_kwargs("DataFrame.to_html", {{"col_space", !a.present(2)},
                                                  {"sparsify", !a.present(8)},
                                                  {"max_rows", !max_rows.has_value()},
                                                  {"max_cols", !max_cols.has_value()},
                                                  {"show_dimensions", !show_dimensions},
                                                  {"notebook", !notebook},
                                                  {"encoding", !encoding.has_value()}});

  std::string text;
  {
    auto ref = extract_shared<PyDataFrame>(self);
    const frame::DataFrame narrowed = apply_columns_argument(ref->value, o.columns);
    text = frame_to_html(narrowed, o);
  }
  return write_text_to_target(o.buf, std::move(text), false);
}

}  // namespace qv::py
