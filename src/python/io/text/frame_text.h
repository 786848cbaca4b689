// The plain-text table of DataFrame.__repr__ and DataFrame.to_string, and the layout
// helpers the Series rendering shares.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "python/io/text/display_format.h"
#include "python/io/text/text_keywords.h"

namespace qv::py {

struct RowSelection {
  std::vector<std::uint64_t> positions;
  std::optional<std::uint64_t> head;  // set when rows are cut: the marker goes after this many
};
RowSelection select_display_rows(const ReprDisplayOptions& options, std::uint64_t rows);

// Blocks side by side: each padded to its widest cell plus `gap`, except the last.
std::vector<std::string> lay_out_columns(std::span<const std::vector<std::string>> blocks, std::uint64_t gap);

// Code 0 left, 1 centred, 2 right; widths above 65,535 raise.
std::string justify_cell(std::string_view text, std::uint8_t code, std::uint64_t width);

// show_dimensions: 0 never, 1 always, 2 when rows or columns were cut.
std::string frame_repr_text(const frame::DataFrame& frame, const ReprDisplayOptions& options, bool show_index,
                            int show_dimensions, const ColumnLimit& limit, const TextStyle& style);

// Header texts of flat column labels (timestamps, numbers and booleans as one formatted
// list; any other label by its own text).
std::vector<std::string> frame_label_texts(std::span<const types::IndexLabel> labels);

// DataFrame.__repr__ of a frame under the display options.
std::string frame_display_text(const frame::DataFrame& frame);

// The to_string body: the nineteen arguments in signature order, bound by the caller.
nb::object frame_to_string(const frame::DataFrame& frame, nb::handle buf, nb::handle columns, nb::handle col_space,
                           nb::handle header, bool index, std::string na_rep, nb::handle formatters,
                           nb::handle float_format, std::optional<bool> sparsify, bool index_names,
                           std::optional<std::string> justify, std::optional<std::uint64_t> max_rows,
                           std::optional<std::uint64_t> max_cols, nb::handle show_dimensions, std::string decimal,
                           std::optional<std::uint64_t> line_width, std::optional<std::uint64_t> min_rows,
                           std::optional<std::uint64_t> max_colwidth, std::optional<std::string> encoding);

}  // namespace qv::py
