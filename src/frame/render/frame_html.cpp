#include "frame/render/frame_html.h"

#include <cstdint>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar_display.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {
namespace frame_html_local {

void cell(std::string& out, const char* tag, std::string_view text) {
  out += "      <";
  out += tag;
  out += '>';
  html_escape_into(out, types::trim_white_space(text), false);
  out += "</";
  out += tag;
  out += ">\n";
}

std::string label_text(const types::IndexLabel& label) {
  std::string out;
  types::label_display(label, out);
  return out;
}

// Per level, one text per row of the labels (a flat index is one level).
std::vector<std::vector<std::string>> level_texts(const index::MultiIndex* mi, const index::Index* flat,
                                                  std::uint64_t count) {
  std::vector<std::vector<std::string>> out;
  if (mi != nullptr) {
    for (const auto& level : mi->levels) {
      std::vector<std::string> texts;
      texts.reserve(count);
      for (std::uint64_t r = 0; r < count; ++r) texts.push_back(r < level.size() ? label_text(level[r]) : "");
      out.push_back(std::move(texts));
    }
    return out;
  }
  std::vector<std::string> texts;
  texts.reserve(count);
  if (flat != nullptr) {
    const auto labels = index::index_values_slice(*flat);
    for (std::uint64_t r = 0; r < count; ++r) texts.push_back(r < labels.size() ? label_text(labels[r]) : "");
  }
  out.push_back(std::move(texts));
  return out;
}

}  // namespace frame_html_local
}  // namespace

void html_escape_into(std::string& out, std::string_view text, bool quotes) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quotes) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

std::string html_escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  html_escape_into(out, text, quotes);
  return out;
}

std::string engine_frame_html(const DataFrame& frame, bool index) {
  using namespace frame_html_local;
  const auto [rows, cols] = frame_shape(frame);

  std::vector<std::vector<std::string>> headers;
  if (frame.column_multiindex) {
    headers = level_texts(&*frame.column_multiindex, nullptr, cols);
  } else {
    std::vector<std::string> texts;
    for (const types::IndexLabel& label : frame_column_labels(frame)) texts.push_back(label_text(label));
    headers.push_back(std::move(texts));
  }
  const index::MultiIndex* row_mi = frame_row_multiindex(frame);
  if (row_mi == nullptr && frame.index.row_multiindex()) row_mi = frame.index.row_multiindex().get();
  const std::vector<std::vector<std::string>> row_labels =
      index ? level_texts(row_mi, &frame.index, rows) : std::vector<std::vector<std::string>>{};

  std::vector<std::vector<std::string>> cells;
  cells.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    const Column* column = frame_column_at(frame, j);
    std::vector<types::Scalar> values;
    if (column != nullptr) {
      const auto span = columnar::column_values(*column);
      values.assign(span.begin(), span.end());
    }
    cells.push_back(types::scalar_display_strings(values));
  }

  std::string out = "<table border=\"1\" class=\"dataframe\">\n  <thead>\n";
  for (const std::vector<std::string>& level : headers) {
    out += "    <tr style=\"text-align: right;\">\n";
    for (std::size_t k = 0; k < row_labels.size(); ++k) out += "      <th></th>\n";
    for (std::uint64_t j = 0; j < cols; ++j) cell(out, "th", j < level.size() ? level[j] : "");
    out += "    </tr>\n";
  }
  // The row levels' names, when any has one, in a row of their own.
  if (index && row_mi != nullptr) {
    bool named = false;
    for (const auto& name : row_mi->names) named = named || name.has_value();
    if (named) {
      out += "    <tr>\n";
      for (std::size_t k = 0; k < row_labels.size(); ++k) {
        cell(out, "th", k < row_mi->names.size() && row_mi->names[k] ? row_mi->names[k]->text : "");
      }
      for (std::uint64_t j = 0; j < cols; ++j) out += "      <th></th>\n";
      out += "    </tr>\n";
    }
  }
  out += "  </thead>\n  <tbody>\n";
  for (std::uint64_t r = 0; r < rows; ++r) {
    out += "    <tr>\n";
    for (const std::vector<std::string>& level : row_labels) cell(out, "th", level[r]);
    for (std::uint64_t j = 0; j < cols; ++j) cell(out, "td", r < cells[j].size() ? cells[j][r] : "");
    out += "    </tr>\n";
  }
  out += "  </tbody>\n</table>";
  return out;
}

}  // namespace qv::frame
