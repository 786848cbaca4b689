// Helpers of the frame's text renderings (repr, to_string, to_html, info, to_json): padding
// and justifying cells, joining table lines, label and header texts, widths. Widths count
// characters (Unicode scalar values), not bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/index.h"
#include "frame/model/data_frame.h"
#include "index/multi_index.h"
#include "python/io/text/display_format.h"

namespace qv::py {

namespace nb = nanobind;

// Characters of a UTF-8 text.
std::uint64_t text_char_count(std::string_view text);

// Each text followed by spaces up to `width`; wider texts unchanged. A width past 65,535
// raises ValueError "Formatting argument out of range".
std::vector<std::string> pad_texts_left_aligned(std::span<const std::string> texts, std::uint64_t width);
void pad_texts_left_aligned_in_place(std::span<std::string> texts, std::uint64_t width);

// Justify codes: 0 left, 1 centre, 2 right. Code 2 right-aligns to the column width; the
// others right-align to the content width first, so values keep one right edge.
std::vector<std::string> justify_cell_texts(std::span<const std::string> cells, std::uint8_t justify,
                                            std::uint64_t content_width, std::uint64_t column_width);

// One line: the cells at `row` of the columns in [first, end), each padded to its width
// (widths indexed like the columns) plus `gap` unless it is the table's last column; its
// number in the table is `before` + (k - first), out of `total`.
std::string render_table_line(std::span<const std::vector<std::string>> columns, std::uint64_t row,
                              std::uint64_t first, std::uint64_t end, std::span<const std::uint64_t> widths,
                              std::uint64_t gap, std::uint64_t before, std::uint64_t total);

// Cell `column` of every row of a cell table (rows of cells); a short row panics.
std::vector<std::string> column_cell_texts(std::span<const std::vector<std::string>> table, std::uint64_t column);
std::vector<std::string_view> column_cell_views(std::span<const std::vector<std::string>> table,
                                                std::uint64_t column);

// str(callable(label)) for the label at each position of the index.
std::vector<std::string> index_label_texts_via_callable(std::span<const std::uint64_t> positions,
                                                        const index::Index& index, nb::handle callable);

// The items of an iterable, each a str; TypeError "object of type '{}' has no len()" for
// the first that is not.
std::vector<std::string> header_texts(nb::handle iterable);

// Per row in [start, end): the widest text at that row across the columns (0 without any).
std::vector<std::uint64_t> row_text_width(std::uint64_t start, std::uint64_t end,
                                          std::span<const std::vector<std::string>> columns);

// Per row in [start, end): str() of the tuple of the row's labels, "('a', 1)".
std::vector<std::string> multiindex_row_key_texts(const index::MultiIndex& mi, std::uint64_t start,
                                                  std::uint64_t end);

// The cell texts of the columns in [first, end) at the shown rows, each under its own
// formatter (formatters indexed by column position; missing or None: none) and the shared
// cell settings. Python errors of the formatters are raised.
std::vector<std::vector<std::string>> column_cell_texts_formatted(const frame::DataFrame& frame, std::uint64_t first,
                                                                std::uint64_t end,
                                                                std::span<const std::uint64_t> positions,
                                                                std::span<const nb::object> formatters,
                                                                const CellSettings& settings);

}  // namespace qv::py
