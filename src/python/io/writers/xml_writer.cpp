#include "python/io/writers/xml_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/io/writers/output_targets.h"
#include "types/index_label.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {
namespace xml_writer_local {

using types::Scalar;

// Decodes one UTF-8 code point at `i`; nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// The Char production of XML 1.0.
bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_name_start(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(char32_t c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool is_xml_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    const auto cp = next_code_point(name, i);
    if (!cp || !(first ? is_name_start(*cp) : is_name_char(*cp))) return false;
    first = false;
  }
  return true;
}

bool holds_only_xml_chars(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto cp = next_code_point(text, i);
    if (!cp || !is_xml_char(*cp)) return false;
  }
  return true;
}

// Names are written unescaped, so one that is not an XML name would inject markup.
void check_element_name(std::string_view name) {
  if (!is_xml_name(name)) {
    throw nb::value_error(fmt::format("'{}' is not a valid XML element name", name).c_str());
  }
}

void check_text(std::string_view text, std::string_view element) {
  if (!holds_only_xml_chars(text)) {
    throw nb::value_error(
        fmt::format("the value of element '{}' holds a character that XML 1.0 cannot represent", element).c_str());
  }
}

[[noreturn]] void raise_key_error(const std::string& name) {
  nb::str key(name.data(), name.size());
  PyErr_SetObject(PyExc_KeyError, key.ptr());
  throw nb::python_error();
}

void escape_into(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// One field line; `text` is none for a missing value.
void write_value_element(std::string& out, std::string_view name, const std::optional<std::string>& na_rep,
                         const std::optional<std::string>& text) {
  if (!text && !na_rep) {
    fmt::format_to(std::back_inserter(out), "    <{}/>\n", name);
    return;
  }
  const std::string& value = text ? *text : *na_rep;
  check_text(value, name);
  fmt::format_to(std::back_inserter(out), "    <{}>", name);
  escape_into(out, value);
  fmt::format_to(std::back_inserter(out), "</{}>\n", name);
}

}  // namespace xml_writer_local
}  // namespace

nb::object frame_to_xml(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs) {
  using namespace xml_writer_local;
  static const Signature sig(
      "to_xml", {pos("path_or_buffer"), kw_only("index"), kw_only("root_name"), kw_only("row_name"),
                 kw_only("na_rep"), kw_only("attr_cols"), kw_only("elem_cols"), kw_only("namespaces"),
                 kw_only("prefix"), kw_only("encoding"), kw_only("xml_declaration"), kw_only("pretty_print"),
                 kw_only("parser"), kw_only("stylesheet"), kw_only("compression"), kw_only("storage_options")});
  BoundArgs a = sig.bind(args, kwargs);
  const nb::handle target = a.given(0) ? a[0] : nb::none();
  const bool index = a.given(1) ? arg_bool(a[1], "index") : true;
  const std::string root_name(a.given(2) ? arg_str(a[2], "root_name") : "data");
  const std::string row_name(a.given(3) ? arg_str(a[3], "row_name") : "row");
  std::optional<std::string> na_rep;
  if (a.given(4)) {
    if (auto t = arg_opt_str(a[4], "na_rep")) na_rep = std::string(*t);
  }
  if (a.given(8)) (void)arg_opt_str(a[8], "prefix");
  const std::string encoding(a.given(9) ? arg_str(a[9], "encoding") : "utf-8");
  const bool declaration = a.given(10) ? arg_bool(a[10], "xml_declaration") : true;
  const bool pretty = a.given(11) ? arg_bool(a[11], "pretty_print") : true;
  const std::string_view parser = a.given(12) ? arg_str(a[12], "parser") : "lxml";
  std::optional<std::string_view> compression = "infer";
  if (a.given(14)) compression = arg_opt_str(a[14], "compression");

  const bool plain = writes_plain_text(compression, target);
  std::string lowered = encoding;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  reject_unsupported_kwargs("DataFrame.to_xml", {{"attr_cols", !a.present(5)},
                                                 {"namespaces", !a.present(7)},
                                                 {"prefix", !a.present(8)},
                                                 {"encoding", lowered == "utf-8" || lowered == "utf8"},
                                                 {"pretty_print", pretty},
                                                 {"stylesheet", !a.present(13)},
                                                 {"compression", plain},
                                                 {"storage_options", !a.present(15)}});
  char quote;
  if (parser == "lxml") {
    quote = '\'';
  } else if (parser == "etree") {
    quote = '"';
  } else {
    throw nb::value_error("Values for parser can only be lxml or etree.");
  }
  std::vector<std::string> fields;
  if (a.present(6)) {
    fields = extract_column_names(a[6]);
  } else {
    for (std::string_view name : frame::frame_column_names(frame)) fields.emplace_back(name);
  }
  const auto& index_name = frame.index.name();
  const std::string index_element = index_name ? index_name->text : "index";

  check_element_name(root_name);
  check_element_name(row_name);
  if (index) check_element_name(index_element);
  for (const std::string& f : fields) check_element_name(f);
  if (na_rep) check_text(*na_rep, "na_rep");

  std::string out;
  if (declaration) {
    fmt::format_to(std::back_inserter(out), "<?xml version={0}1.0{0} encoding={0}utf-8{0}?>\n", quote);
  }
  fmt::format_to(std::back_inserter(out), "<{}>\n", root_name);
  const auto labels = index::index_values_slice(frame.index);
  std::vector<std::span<const Scalar>> columns(fields.size());
  std::vector<bool> looked_up(fields.size(), false);
  std::string cell;
  for (std::size_t row = 0; row < labels.size(); ++row) {
    fmt::format_to(std::back_inserter(out), "  <{}>\n", row_name);
    if (index) {
      std::optional<std::string> text;
      if (labels[row].kind() != types::IndexLabelKind::Null) {
        text.emplace();
        types::label_display(labels[row], *text);
      }
      write_value_element(out, index_element, na_rep, text);
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!looked_up[k]) {
        const columnar::Column* column = frame::frame_column(frame, fields[k]);
        if (column == nullptr) raise_key_error(fields[k]);
        columns[k] = columnar::column_values(*column);
        looked_up[k] = true;
      }
      std::optional<std::string> text;
      if (row < columns[k].size() && !columns[k][row].is_missing()) text = types::scalar_fmt(columns[k][row]);
      write_value_element(out, fields[k], na_rep, text);
    }
    fmt::format_to(std::back_inserter(out), "  </{}>\n", row_name);
  }
  fmt::format_to(std::back_inserter(out), "</{}>", root_name);
  return write_text_to_target(target, std::move(out), false);
}

}  // namespace qv::py
