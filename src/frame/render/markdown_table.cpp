#include "frame/render/markdown_table.h"
#include "frame/render/text_format.h"

#include <cstdint>
#include <vector>

#include "frame/model/column_labels.h"
#include "index/index_values_ops.h"
#include "types/scalar_text.h"

namespace qv::frame {

namespace {
namespace markdown_table_local {


bool is_number_dtype(const types::DType& dtype) {
  switch (dtype.kind()) {
    case types::DTypeKind::Int64:
    case types::DTypeKind::Int64Nullable:
    case types::DTypeKind::Float64:
    case types::DTypeKind::Float64Nullable:
      return true;
    default:
      return false;
  }
}

// A pipe inside a cell would split it.
std::string cell(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|') out += "\\|";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

struct TableColumn {
  std::string header;
  std::vector<std::string> cells;
  bool right = false;
  std::uint64_t width = 0;
};

void pad_into(std::string& out, const std::string& text, std::uint64_t width, bool right) {
  std::uint64_t fill = width - char_count(text);
  if (right) out.append(fill, ' ');
  out += text;
  if (!right) out.append(fill, ' ');
}

}  // namespace markdown_table_local
}  // namespace

std::string to_markdown_impl(const DataFrame& frame, bool index) {
  using namespace markdown_table_local;
  std::vector<TableColumn> table;
  const std::uint64_t rows = index::index_len(frame.index);
  if (index) {
    TableColumn col;
    col.cells.reserve(rows);
    for (auto& text : index::index_label_texts(frame.index)) col.cells.push_back(cell(std::move(text)));
    col.right = true;
    for (std::uint64_t r = 0; r < rows && col.right; ++r) {
      auto label = frame.index.labels().label_at(r);
      col.right = label.is(types::IndexLabelKind::Int64) || label.is(types::IndexLabelKind::Float64);
    }
    table.push_back(std::move(col));
  }
  const auto names = frame_column_names_owned(frame);
  for (std::uint64_t c = 0; c < names.size(); ++c) {
    const Column* column = frame_column_at(frame, c);
    TableColumn col;
    col.header = cell(names[c]);
    col.right = is_number_dtype(columnar::column_dtype(*column));
    auto values = columnar::column_values(*column);
    col.cells.reserve(values.size());
    for (const auto& v : values) col.cells.push_back(cell(types::scalar_to_text(v)));
    table.push_back(std::move(col));
  }
  if (table.empty()) return {};  // no column at all: no table
  for (auto& col : table) {
    // Three dashes at least, so the alignment row stays valid for narrow columns.
    col.width = std::max<std::uint64_t>(char_count(col.header), 3);
    for (const auto& text : col.cells) col.width = std::max(col.width, char_count(text));
  }
  std::string out;
  auto row_line = [&](auto&& text_of) {
    out += '|';
    for (std::size_t c = 0; c < table.size(); ++c) {
      out += ' ';
      pad_into(out, text_of(table[c]), table[c].width, table[c].right);
      out += " |";
    }
    out += '\n';
  };
  row_line([](const TableColumn& col) -> const std::string& { return col.header; });
  out += '|';
  for (const auto& col : table) {
    if (!col.right) out += ':';
    out.append(col.width + 1, '-');
    if (col.right) out += ':';
    out += '|';
  }
  out += '\n';
  for (std::uint64_t r = 0; r < rows; ++r) {
    row_line([r](const TableColumn& col) -> const std::string& { return col.cells[r]; });
  }
  if (!out.empty()) out.pop_back();  // no line feed after the last row
  return out;
}

}  // namespace qv::frame
