// The texts of to_html's flat layout, resolved through the text keywords.
#include <cstdint>
#include <numeric>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "index/index.h"
#include "python/io/text/display_format.h"
#include "python/io/text/frame_text.h"
#include "python/io/text/html_table.h"
#include "python/io/text/text_keywords.h"

namespace qv::py {

HtmlCellTexts html_cell_texts(const frame::DataFrame& frame, const HtmlOptions& o) {
  const auto [rows, cols] = frame::frame_shape(frame);
  TextKeywords keywords;
  keywords.na_rep = o.na_rep;
  keywords.decimal = o.decimal;
  if (o.formatters.is_valid()) keywords.formatters = nb::borrow(o.formatters);
  if (o.float_format.is_valid()) keywords.float_format = nb::borrow(o.float_format);
  keywords.index_names = o.index_names;
  std::vector<std::uint64_t> positions(rows);
  std::iota(positions.begin(), positions.end(), std::uint64_t{0});
  TextStyle style = keywords.style(frame, positions, o.index);

  HtmlCellTexts texts;
  const std::vector<types::IndexLabel> labels = frame::frame_column_labels(frame);
  if (labels.size() == cols) {
    texts.header = frame_label_texts(labels);
  } else {
    for (std::uint64_t j = 0; j < cols; ++j) texts.header.push_back(frame::column_name_at(frame, j).value_or(""));
  }
  if (style.index_texts) {
    texts.row_labels = std::move(*style.index_texts);
  } else {
    texts.row_labels = format_scalars_for_repr(index::index_values_slice(frame.index), frame.index.tz());
  }
  texts.row_labels.resize(rows);
  texts.columns.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    if (j < style.column_texts.size() && style.column_texts[j]) {
      texts.columns.push_back(std::move(*style.column_texts[j]));
    } else if (const columnar::Column* column = frame::frame_column_at(frame, j)) {
      texts.columns.push_back(column_value_texts(*column));
    } else {
      texts.columns.emplace_back(rows);
    }
  }
  return texts;
}

}  // namespace qv::py
