// DataFrame.to_html: the table tag, the cell lines and the flat table layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The resolved keywords of one to_html call (Python objects borrowed from the call).
struct HtmlOptions {
  nb::handle buf;
  nb::handle columns;
  bool header = true;
  bool index = true;
  bool index_names = true;
  bool bold_rows = true;
  bool escape = true;
  bool render_links = false;
  std::string na_rep = "NaN";
  std::string decimal = ".";
  std::optional<std::string> justify;
  nb::handle formatters;
  nb::handle float_format;
  nb::handle classes;
  nb::handle border;
  std::optional<std::string> table_id;
};

// The texts the flat layout shows: header cells (one per column), row labels (one per row)
// and cells (per column, one per row). Texts arrive untrimmed and unescaped.
struct HtmlCellTexts {
  std::vector<std::string> header;
  std::vector<std::string> row_labels;
  std::vector<std::vector<std::string>> columns;
};

// `<table{border} class="dataframe{classes}"{id}>`. The attribute values are escaped
// (& < > "), so a class or id cannot end the attribute or open a tag.
std::string html_table_tag(nb::handle border, nb::handle classes, const std::optional<std::string>& table_id);

// One cell line: escaped (when `escape`), trimmed, and a link when `url_parser` is valid and
// the text's scheme is a link scheme.
void render_html_cell(std::string& out, bool escape, nb::handle url_parser, std::string_view tag,
                      std::string_view text);

// The cell texts of the flat layout under the text keywords of the options.
HtmlCellTexts html_cell_texts(const frame::DataFrame& frame, const HtmlOptions& options);

// The whole rendering (flat or MultiIndex path), without the output step.
std::string frame_to_html(const frame::DataFrame& frame, const HtmlOptions& options);

nb::object frame_to_html_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
