#include "python/frame/frame_support_text.h"

#include <fmt/format.h>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/render/text_format.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/reductions/reduction_helpers.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_support_text_local {

// Past the limit the call fails with an ordinary exception, before anything is padded.
void check_width(std::uint64_t width) { frame::check_format_width(width); }

std::string pad_right(std::string_view text, std::uint64_t width) {
  std::string out(text);
  const std::uint64_t n = text_char_count(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::uint64_t width) {
  const std::uint64_t n = text_char_count(text);
  std::string out;
  if (n < width) out.append(width - n, ' ');
  out.append(text);
  return out;
}

std::string centre(std::string_view text, std::uint64_t width) {
  const std::uint64_t n = text_char_count(text);
  const std::uint64_t padding = n < width ? width - n : 0;
  std::uint64_t left = padding / 2;
  if (padding % 2 == 1 && width % 2 == 1) ++left;
  std::string out(left, ' ');
  out.append(text);
  out.append(padding - left, ' ');
  return out;
}

std::string str_text(nb::handle obj) { return py_str_text(obj); }

}  // namespace frame_support_text_local
}  // namespace

std::uint64_t text_char_count(std::string_view text) { return frame::char_count(text); }

std::vector<std::string> pad_texts_left_aligned(std::span<const std::string> texts, std::uint64_t width) {
  frame_support_text_local::check_width(width);
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(frame_support_text_local::pad_right(t, width));
  return out;
}

void pad_texts_left_aligned_in_place(std::span<std::string> texts, std::uint64_t width) {
  frame_support_text_local::check_width(width);
  for (std::string& t : texts) {
    const std::uint64_t n = text_char_count(t);
    if (n < width) t.append(width - n, ' ');
  }
}

std::vector<std::string> justify_cell_texts(std::span<const std::string> cells, std::uint8_t justify,
                                            std::uint64_t content_width, std::uint64_t column_width) {
  using namespace frame_support_text_local;
  check_width(content_width);
  check_width(column_width);
  std::vector<std::string> out;
  out.reserve(cells.size());
  for (const std::string& cell : cells) {
    if (justify == 2) {
      out.push_back(pad_left(cell, column_width));
      continue;
    }
    const std::string aligned = pad_left(cell, content_width);
    out.push_back(justify == 0 ? pad_right(aligned, column_width) : centre(aligned, column_width));
  }
  return out;
}

std::string render_table_line(std::span<const std::vector<std::string>> columns, std::uint64_t row,
                              std::uint64_t first, std::uint64_t end, std::span<const std::uint64_t> widths,
                              std::uint64_t gap, std::uint64_t before, std::uint64_t total) {
  using namespace frame_support_text_local;
  std::string line;
  for (std::uint64_t k = first; k < end; ++k) {
    if (k >= columns.size()) panic_position_out_of_bounds(k, columns.size());
    if (k >= widths.size()) panic_position_out_of_bounds(k, widths.size());
    const std::vector<std::string>& column = columns[k];
    const std::string_view cell = row < column.size() ? std::string_view(column[row]) : std::string_view();
    const std::uint64_t number = before + (k - first);
    const std::uint64_t width = widths[k] + (number + 1 < total ? gap : 0);
    check_width(width);
    line += pad_right(cell, width);
  }
  return line;
}

std::vector<std::string> column_cell_texts(std::span<const std::vector<std::string>> table, std::uint64_t column) {
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const auto& row : table) {
    if (column >= row.size()) panic_position_out_of_bounds(column, row.size());
    out.push_back(row[column]);
  }
  return out;
}

std::vector<std::string_view> column_cell_views(std::span<const std::vector<std::string>> table,
                                                std::uint64_t column) {
  std::vector<std::string_view> out;
  out.reserve(table.size());
  for (const auto& row : table) {
    if (column >= row.size()) panic_position_out_of_bounds(column, row.size());
    out.emplace_back(row[column]);
  }
  return out;
}

std::vector<std::string> index_label_texts_via_callable(std::span<const std::uint64_t> positions,
                                                        const index::Index& index, nb::handle callable) {
  const auto labels = index::index_values_slice(index);
  std::vector<std::string> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= labels.size()) panic_position_out_of_bounds(p, labels.size());
    out.push_back(frame_support_text_local::str_text(callable(label_to_py(labels[p]))));
  }
  return out;
}

std::vector<std::string> header_texts(nb::handle iterable) {
  std::vector<std::string> out;
  for (nb::handle item : iterable) {
    if (!PyUnicode_Check(item.ptr())) {
      const std::optional<std::string> name = try_type_name(item);
      raise_type_error(fmt::format("object of type '{}' has no len()", name ? *name : "object"));
    }
    out.push_back(py_str_text(item));
  }
  return out;
}

std::vector<std::uint64_t> row_text_width(std::uint64_t start, std::uint64_t end,
                                          std::span<const std::vector<std::string>> columns) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t row = start; row < end; ++row) {
    std::uint64_t widest = 0;
    for (const auto& column : columns) {
      if (row >= column.size()) panic_position_out_of_bounds(row, column.size());
      widest = std::max(widest, text_char_count(column[row]));
    }
    out.push_back(widest);
  }
  return out;
}

std::vector<std::string> multiindex_row_key_texts(const index::MultiIndex& mi, std::uint64_t start,
                                                  std::uint64_t end) {
  std::vector<std::string> out;
  for (std::uint64_t row = start; row < end; ++row) {
    nb::list items;
    if (auto labels = index::multiindex_row(mi, row)) {
      for (const auto& label : *labels) items.append(label_to_py(label));
    }
    out.push_back(frame_support_text_local::str_text(nb::tuple(items)));
  }
  return out;
}

std::vector<std::vector<std::string>> column_cell_texts_formatted(const frame::DataFrame& frame, std::uint64_t first,
                                                                std::uint64_t end,
                                                                std::span<const std::uint64_t> positions,
                                                                std::span<const nb::object> formatters,
                                                                const CellSettings& settings) {
  std::vector<std::vector<std::string>> out;
  for (std::uint64_t c = first; c < end; ++c) {
    const columnar::Column* column = frame::frame_column_at(frame, c);
    if (column == nullptr) panic_position_out_of_bounds(c, frame::frame_shape(frame).second);
    const columnar::Column shown = columnar::column_take(*column, positions);
    const nb::handle formatter = c < formatters.size() ? nb::handle(formatters[c]) : nb::handle();
    out.push_back(format_column_cells(shown, formatter, settings));
  }
  return out;
}

}  // namespace qv::py
