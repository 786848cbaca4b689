#include "io/xlsx_write.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "index/index_values_ops.h"
#include "io/io_error.h"
#include "types/scalar_text.h"

namespace qv::io {

namespace {
namespace xlsx_write_local {

// ---- a zip archive of stored (uncompressed) members ----

std::uint32_t crc32(std::string_view data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

class ZipBuilder {
 public:
  void add(std::string name, std::string_view data) {
    // Members above 4 GiB would need zip64; a worksheet that large is refused.
    if (data.size() >= 0xFFFFFFFFull || out_.size() + data.size() + name.size() + 30 >= 0xFFFFFFFFull ||
        entries_.size() >= 0xFFFF) {
      throw IoError::format("xlsx workbook larger than 4 GiB is not supported");
    }
    Entry e{std::move(name), crc32(data), static_cast<std::uint32_t>(data.size()),
            static_cast<std::uint32_t>(out_.size())};
    put32(out_, 0x04034b50);
    put16(out_, 20);  // version needed
    put16(out_, 0x0800);  // UTF-8 names
    put16(out_, 0);   // stored
    put16(out_, 0);   // time
    put16(out_, 0x21);  // date 1980-01-01
    put32(out_, e.crc);
    put32(out_, e.size);
    put32(out_, e.size);
    put16(out_, static_cast<std::uint32_t>(e.name.size()));
    put16(out_, 0);
    out_ += e.name;
    out_ += data;
    entries_.push_back(std::move(e));
  }

  std::string finish() && {
    if (out_.size() + entries_.size() * 300 >= 0xFFFFFFFFull) {
      throw IoError::format("xlsx workbook larger than 4 GiB is not supported");
    }
    const auto dir_start = static_cast<std::uint32_t>(out_.size());
    for (const auto& e : entries_) {
      put32(out_, 0x02014b50);
      put16(out_, 20);
      put16(out_, 20);
      put16(out_, 0x0800);
      put16(out_, 0);
      put16(out_, 0);
      put16(out_, 0x21);
      put32(out_, e.crc);
      put32(out_, e.size);
      put32(out_, e.size);
      put16(out_, static_cast<std::uint32_t>(e.name.size()));
      put16(out_, 0);
      put16(out_, 0);
      put16(out_, 0);
      put16(out_, 0);
      put32(out_, 0);
      put32(out_, e.offset);
      out_ += e.name;
    }
    const auto dir_size = static_cast<std::uint32_t>(out_.size() - dir_start);
    put32(out_, 0x06054b50);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, static_cast<std::uint32_t>(entries_.size()));
    put16(out_, static_cast<std::uint32_t>(entries_.size()));
    put32(out_, dir_size);
    put32(out_, dir_start);
    put16(out_, 0);
    return std::move(out_);
  }

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint32_t size;
    std::uint32_t offset;
  };
  std::string out_;
  std::vector<Entry> entries_;
};

// ---- worksheet XML ----

// Characters XML 1.0 cannot hold are refused rather than dropped.
void xml_text_into(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          throw IoError::format(fmt::format("xlsx cells cannot hold the control character U+{:04X}", c));
        }
        out += static_cast<char>(c);
    }
  }
}

std::string column_letters(std::uint64_t col) {
  std::string letters;
  ++col;
  while (col > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return letters;
}

constexpr std::uint64_t kMaxRows = 1048576;
constexpr std::uint64_t kMaxCols = 16384;

class SheetXml {
 public:
  explicit SheetXml(std::uint64_t cols) {
    letters_.reserve(cols);
    for (std::uint64_t c = 0; c < cols; ++c) letters_.push_back(column_letters(c));
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  }
  void begin_row() {
    ++row_;
    col_ = 0;
    fmt::format_to(std::back_inserter(out_), "<row r=\"{}\">", row_);
  }
  void end_row() { out_ += "</row>"; }
  void skip() { ++col_; }
  void text(std::string_view value) {
    fmt::format_to(std::back_inserter(out_), "<c r=\"{}{}\" t=\"inlineStr\"><is><t xml:space=\"preserve\">",
                   letters_[col_++], row_);
    xml_text_into(out_, value);
    out_ += "</t></is></c>";
  }
  void number(double value) {
    if (!std::isfinite(value)) {
      skip();
      return;
    }
    fmt::format_to(std::back_inserter(out_), "<c r=\"{}{}\"><v>{}</v></c>", letters_[col_++], row_, value);
  }
  void integer(std::int64_t value) {
    fmt::format_to(std::back_inserter(out_), "<c r=\"{}{}\"><v>{}</v></c>", letters_[col_++], row_, value);
  }
  void boolean(bool value) {
    fmt::format_to(std::back_inserter(out_), "<c r=\"{}{}\" t=\"b\"><v>{}</v></c>", letters_[col_++], row_,
                   value ? 1 : 0);
  }
  void value(const types::Scalar& v) {
    if (v.is_missing()) return skip();
    switch (v.tag()) {
      case types::ScalarTag::Float64: return number(v.as_f64());
      case types::ScalarTag::Int64: return integer(v.as_int64());
      case types::ScalarTag::Bool: return boolean(v.as_bool());
      default: break;
    }
    text(types::scalar_to_text(v));
  }
  std::string finish() && {
    out_ += "</sheetData></worksheet>";
    return std::move(out_);
  }

 private:
  std::vector<std::string> letters_;  // cell references, made once per column
  std::string out_;
  std::uint64_t row_ = 0;
  std::uint64_t col_ = 0;
};

std::string sheet_xml(const SheetRequest& sheet) {
  const auto& frame = sheet.table;
  const auto names = frame::frame_column_names_owned(frame);
  const std::uint64_t rows = index::index_len(frame.index) + (sheet.header ? 1 : 0);
  const std::uint64_t cols = names.size() + (sheet.index ? 1 : 0);
  if (rows > kMaxRows || cols > kMaxCols) {
    throw IoError::format(fmt::format(
        "This sheet is too large! Your sheet size is: {}, {} Max sheet size is: {}, {}", rows, cols, kMaxRows, kMaxCols));
  }
  SheetXml xml(cols);
  if (sheet.header) {
    xml.begin_row();
    if (sheet.index) {
      if (sheet.index_label) xml.text(*sheet.index_label);
      else if (frame.index.name()) xml.text(frame.index.name()->text);
      else xml.skip();
    }
    for (const auto& name : names) xml.text(name);
    xml.end_row();
  }
  std::vector<std::span<const types::Scalar>> values;
  values.reserve(names.size());
  for (std::uint64_t c = 0; c < names.size(); ++c) {
    values.push_back(columnar::column_values(*frame::frame_column_at(frame, c)));
  }
  std::vector<std::string> labels;
  if (sheet.index) labels = index::index_label_texts(frame.index);
  for (std::uint64_t r = 0; r < index::index_len(frame.index); ++r) {
    xml.begin_row();
    if (sheet.index) xml.text(labels[r]);
    for (const auto& column : values) xml.value(column[r]);
    xml.end_row();
  }
  return std::move(xml).finish();
}

void check_sheet_name(std::string_view name) {
  if (name.empty()) throw IoError::format("xlsx sheet names cannot be empty");
  std::uint64_t chars = 0;
  for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
  if (chars > 31) throw IoError::format(fmt::format("xlsx sheet name '{}' is longer than 31 characters", name));
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos) {
    throw IoError::format(fmt::format("Invalid Excel character '[]:*?/\\' in sheetname '{}'", name));
  }
  if (name.front() == '\'' || name.back() == '\'') {
    throw IoError::format(fmt::format("xlsx sheet name '{}' cannot start or end with an apostrophe", name));
  }
}

}  // namespace xlsx_write_local
}  // namespace

std::string write_excel_workbook(std::span<const SheetRequest> sheets) {
  using namespace xlsx_write_local;
  if (sheets.empty()) throw IoError::format("an xlsx workbook needs at least one sheet");
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    check_sheet_name(sheets[i].sheet_name);
    for (std::size_t j = 0; j < i; ++j) {
      if (sheets[j].sheet_name == sheets[i].sheet_name) {
        throw IoError::format(fmt::format("xlsx workbook has two sheets named '{}'", sheets[i].sheet_name));
      }
    }
  }
  std::vector<std::string> worksheets;
  worksheets.reserve(sheets.size());
  for (const auto& sheet : sheets) worksheets.push_back(sheet_xml(sheet));

  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    fmt::format_to(std::back_inserter(types),
                   "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                   i + 1);
    workbook += "<sheet name=\"";
    xml_text_into(workbook, sheets[i].sheet_name);
    fmt::format_to(std::back_inserter(workbook), "\" sheetId=\"{}\" r:id=\"rId{}\"/>", i + 1, i + 1);
    fmt::format_to(std::back_inserter(rels),
                   "<Relationship Id=\"rId{}\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                   "Target=\"worksheets/sheet{}.xml\"/>",
                   i + 1, i + 1);
  }
  types += "</Types>";
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  const std::string root_rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";

  ZipBuilder zip;
  zip.add("[Content_Types].xml", types);
  zip.add("_rels/.rels", root_rels);
  zip.add("xl/workbook.xml", workbook);
  zip.add("xl/_rels/workbook.xml.rels", rels);
  for (std::size_t i = 0; i < worksheets.size(); ++i) {
    zip.add(fmt::format("xl/worksheets/sheet{}.xml", i + 1), worksheets[i]);
  }
  return std::move(zip).finish();
}

}  // namespace qv::io
