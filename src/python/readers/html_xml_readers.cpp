// read_html and read_xml: only the plain form of each is carried out, so every keyword that
// would change the result is refused unless it holds its default. The markup itself is
// parsed by the engine's HTML and XML readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/format_readers.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/writers/output_targets.h"
#include "python/module/new_objects.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace html_xml_readers_local {

bool utf8_encoding_name(std::string_view encoding) {
  return types::equals_ignore_ascii_case(encoding, "utf-8") || types::equals_ignore_ascii_case(encoding, "utf8");
}

// A str whose first character after leading white space is "<" is a document, not a path.
bool is_literal_document(nb::handle source) {
  if (!PyUnicode_Check(source.ptr())) return false;
  nb::object stripped = nb::steal(PyObject_CallMethod(source.ptr(), "lstrip", nullptr));
  if (!stripped.is_valid()) throw nb::python_error();
  return str_utf8_view(stripped).starts_with('<');
}

std::uint64_t count_tables(std::string_view document) {
  static constexpr std::string_view kTag = "<table";
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (i + kTag.size() <= document.size()) {
    bool hit = true;
    for (std::size_t k = 0; k < kTag.size(); ++k) {
      char c = document[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kTag[k]) {
        hit = false;
        break;
      }
    }
    if (hit) {
      ++count;
      i += kTag.size();
    } else {
      ++i;
    }
  }
  return count;
}

// The next code point of valid UTF-8 text at `i` (advanced past it).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

bool valid_element_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t i = 0;
  while (i < name.size()) {
    const char32_t cp = next_code_point(name, i);
    if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
      if (!ok) return false;
    } else if (!Py_UNICODE_ISALPHA(static_cast<Py_UCS4>(cp)) && !Py_UNICODE_ISNUMERIC(static_cast<Py_UCS4>(cp))) {
      return false;
    }
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The name of the root's first child element by a plain scan of the tags; none when the
// document has no element inside its root.
std::optional<std::string> first_child_element(std::string_view doc) {
  std::size_t depth = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = doc.find('<', pos);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = doc.find('>', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = doc.substr(open + 1, close - open - 1);
    pos = close + 1;
    if (tag.starts_with('!') || tag.starts_with('?')) continue;
    if (tag.starts_with('/')) {
      if (depth > 0) --depth;
      continue;
    }
    if (depth > 0) {
      std::size_t end = 0;
      while (end < tag.size() && !is_space(tag[end]) && tag[end] != '/') ++end;
      return std::string(tag.substr(0, end));
    }
    if (!tag.ends_with('/')) depth = 1;
  }
}

[[noreturn]] void refuse_xpath(std::string_view xpath) {
  raise_not_supported(fmt::format("read_xml(xpath={})", types::debug_quoted_text(xpath)));
}

std::string row_element_name(std::string_view xpath, std::string_view document) {
  std::string name;
  if (xpath == "./*") {
    auto found = first_child_element(document);
    if (!found) raise_value_error("xml document has no row elements");
    name = std::move(*found);
  } else if (xpath.starts_with(".//")) {
    name = std::string(xpath.substr(3));
  } else if (xpath.starts_with("//") || xpath.starts_with("./")) {
    name = std::string(xpath.substr(2));
  } else {
    refuse_xpath(xpath);
  }
  if (!valid_element_name(name)) refuse_xpath(xpath);
  return name;
}

}  // namespace html_xml_readers_local
}  // namespace

nb::object read_html_function(nb::handle args, nb::handle kwargs) {
  using namespace html_xml_readers_local;
  static const Signature sig(
      "read_html", {pos_required("io"), pos("match"), pos("flavor"), pos("header"), pos("index_col"), pos("skiprows"),
                    pos("attrs"), pos("parse_dates"), pos("thousands"), pos("encoding"), pos("decimal"),
                    pos("converters"), pos("na_values"), pos("keep_default_na"), pos("displayed_only"),
                    pos("extract_links"), pos("storage_options")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view match = a.given(1) ? arg_str(a[1], "match") : std::string_view(".+");
  if (a.given(2)) (void)arg_opt_str(a[2], "flavor");
  check_opt_dict_arg(a[6], "attrs");
  const bool parse_dates = arg_flag(a, 7, "parse_dates", false);
  const std::string_view thousands = a.given(8) ? arg_str(a[8], "thousands") : std::string_view(",");
  const auto encoding = a.given(9) ? arg_opt_str(a[9], "encoding") : std::nullopt;
  const std::string_view decimal = a.given(10) ? arg_str(a[10], "decimal") : std::string_view(".");
  check_opt_dict_arg(a[11], "converters");
  const bool keep_default_na = arg_flag(a, 13, "keep_default_na", true);
  const bool displayed_only = arg_flag(a, 14, "displayed_only", true);
  const auto extract_links = a.given(15) ? arg_opt_str(a[15], "extract_links") : std::nullopt;
  check_opt_dict_arg(a[16], "storage_options");

  reject_unsupported_kwargs("read_html", {{"encoding", !encoding || utf8_encoding_name(*encoding)},
                                          {"displayed_only", displayed_only}});
  reject_unsupported_kwargs("read_html", {{"match", match == ".+"},
                                          {"header", !a.present(3)},
                                          {"index_col", !a.present(4)},
                                          {"skiprows", !a.present(5)},
                                          {"attrs", !a.present(6)},
                                          {"parse_dates", !parse_dates},
                                          {"thousands", thousands == ","},
                                          {"decimal", decimal == "."},
                                          {"converters", !a.present(11)},
                                          {"na_values", !a.present(12)},
                                          {"keep_default_na", keep_default_na},
                                          {"extract_links", !extract_links},
                                          {"storage_options", !a.present(16)}});

  nb::handle source = a[0];
  std::string document;
  if (is_literal_document(source)) {
    document = std::string(str_utf8_view(source));
  } else {
    if (PyUnicode_Check(source.ptr())) {
      const std::string_view text = str_utf8_view(source);
      if (text.starts_with("http://") || text.starts_with("https://")) raise_not_supported("read_html(<url>)");
    }
    document = read_source_utf8(source);
  }

  const std::uint64_t count = count_tables(document);
  if (count == 0) raise_value_error("No tables found");
  nb::list out;
  for (std::uint64_t i = 0; i < count; ++i) {
    frame::DataFrame table = with_io_errors([&] { return io::read_html_table(document, i); });
    out.append(new_dataframe_object(std::move(table)));
  }
  return std::move(out);
}

nb::object read_xml_function(nb::handle args, nb::handle kwargs) {
  using namespace html_xml_readers_local;
  static const Signature sig(
      "read_xml", {pos_required("path_or_buffer"), pos("xpath"), pos("namespaces"), pos("elems_only"),
                   pos("attrs_only"), pos("names"), pos("dtype"), pos("converters"), pos("parse_dates"),
                   pos("encoding"), pos("parser"), pos("stylesheet"), pos("iterparse"), pos("compression"),
                   pos("storage_options"), pos("dtype_backend")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view xpath = a.given(1) ? arg_str(a[1], "xpath") : std::string_view("./*");
  check_opt_dict_arg(a[2], "namespaces");
  const bool elems_only = arg_flag(a, 3, "elems_only", false);
  const bool attrs_only = arg_flag(a, 4, "attrs_only", false);
  check_opt_dict_arg(a[7], "converters");
  const std::string_view encoding = a.given(9) ? arg_str(a[9], "encoding") : std::string_view("utf-8");
  if (a.given(10)) (void)arg_str(a[10], "parser");
  check_opt_dict_arg(a[12], "iterparse");
  const std::string_view compression = a.given(13) ? arg_str(a[13], "compression") : std::string_view("infer");
  check_opt_dict_arg(a[14], "storage_options");

  nb::handle source = a[0];
  const bool compression_default = compression_is_default(compression, source);
  reject_unsupported_kwargs("read_xml", {{"encoding", utf8_encoding_name(encoding)},
                                         {"compression", compression_default},
                                         {"namespaces", !a.present(2)},
                                         {"elems_only", !elems_only},
                                         {"attrs_only", !attrs_only},
                                         {"names", !a.present(5)},
                                         {"dtype", !a.present(6)},
                                         {"converters", !a.present(7)},
                                         {"parse_dates", !a.present(8)},
                                         {"stylesheet", !a.present(11)},
                                         {"iterparse", !a.present(12)},
                                         {"storage_options", !a.present(14)},
                                         {"dtype_backend", !a.present(15)}});

  const std::string document =
      is_literal_document(source) ? std::string(str_utf8_view(source)) : read_source_utf8(source);
  const std::string row = row_element_name(xpath, document);
  return new_dataframe_object(with_io_errors([&] { return io::read_xml_rows(document, row); }));
}

}  // namespace qv::py
