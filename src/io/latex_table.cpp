#include "io/latex_table.h"

#include "frame/model/column_labels.h"
#include "index/index_values_ops.h"
#include "types/scalar_text.h"

namespace qv::io {

namespace {
namespace latex_table_local {

bool right_aligned(const types::DType& dtype) {
  switch (dtype.kind()) {
    case types::DTypeKind::Bool:
    case types::DTypeKind::BoolNullable:
    case types::DTypeKind::Int64:
    case types::DTypeKind::Int64Nullable:
    case types::DTypeKind::Float64:
    case types::DTypeKind::Float64Nullable:
      return true;
    default:
      return false;
  }
}

void append_row(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " & ";
    out += cells[i];
  }
  out += " \\\\\n";
}

}  // namespace latex_table_local
}  // namespace

std::string latex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\textbackslash{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '~': out += "\\textasciitilde{}"; break;
      case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        out += '\\';
        out += c;
        break;
      case '\n': case '\r': out += ' '; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_latex_table(const frame::DataFrame& frame, const LatexOptions& options) {
  using namespace latex_table_local;
  auto text = [&](std::string raw) { return options.escape ? latex_escape(raw) : raw; };
  const auto names = frame::frame_column_names_owned(frame);
  std::vector<const frame::Column*> columns;
  columns.reserve(names.size());
  std::string out = "\\begin{tabular}{";
  if (options.index) out += 'l';
  for (std::uint64_t c = 0; c < names.size(); ++c) {
    columns.push_back(frame::frame_column_at(frame, c));
    out += right_aligned(columnar::column_dtype(*columns.back())) ? 'r' : 'l';
  }
  out += "}\n\\toprule\n";
  std::vector<std::string> cells;
  if (options.index) cells.emplace_back();
  for (const auto& name : names) cells.push_back(text(name));
  append_row(out, cells);
  out += "\\midrule\n";
  std::vector<std::string> labels;
  if (options.index) labels = index::index_label_texts(frame.index);
  std::vector<std::span<const types::Scalar>> values;
  values.reserve(columns.size());
  for (const auto* column : columns) values.push_back(columnar::column_values(*column));
  const std::uint64_t rows = index::index_len(frame.index);
  for (std::uint64_t r = 0; r < rows; ++r) {
    cells.clear();
    if (options.index) cells.push_back(text(labels[r]));
    for (const auto& column : values) {
      const auto& v = column[r];
      cells.push_back(v.is_missing() ? text(options.na_rep) : text(types::scalar_to_text(v)));
    }
    append_row(out, cells);
  }
  out += "\\bottomrule\n\\end{tabular}\n";
  return out;
}

}  // namespace qv::io
