#include "python/io/text/frame_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/render/text_format.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_support_text.h"
#include "python/io/text/text_helpers.h"
#include "python/io/writers/output_targets.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {
namespace frame_text_local {

using frame::char_count;
using frame::check_format_width;
using types::IndexLabel;
using types::IndexLabelKind;
using Block = std::vector<std::string>;

std::uint64_t widest(std::span<const std::string> texts) {
  std::uint64_t w = 0;
  for (const std::string& t : texts) w = std::max(w, char_count(t));
  return w;
}

std::string pad_right(std::string_view text, std::uint64_t width) {
  check_format_width(width);
  std::string out(text);
  const std::uint64_t n = char_count(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

// Appends the text and the blanks that pad it to `width` (checked by the caller).
void append_padded(std::string& out, std::string_view text, std::uint64_t width) {
  out += text;
  const std::uint64_t n = char_count(text);
  if (n < width) out.append(width - n, ' ');
}

// Pads in place to `width` (checked by the caller).
void pad_in_place(std::string& text, std::uint64_t width) {
  const std::uint64_t n = char_count(text);
  if (n < width) text.append(width - n, ' ');
}

std::string pad_left(std::string_view text, std::uint64_t width) {
  check_format_width(width);
  const std::uint64_t n = char_count(text);
  std::string out;
  if (n < width) out.append(width - n, ' ');
  out += text;
  return out;
}

std::string tuple_text(std::span<const IndexLabel> row) {
  std::string out = "(";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ", ";
    out += types::label_to_string(row[i]);
  }
  out += ")";
  return out;
}

// Header texts of flat column labels.
std::vector<std::string> frame_label_texts(std::span<const IndexLabel> labels) {
  bool all_time = true, all_number = true, any_number = false, all_bool = true;
  for (const IndexLabel& l : labels) {
    all_time = all_time && (l.is(IndexLabelKind::Datetime64) ||
                            (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT));
    const bool num = l.is(IndexLabelKind::Int64) || l.is(IndexLabelKind::Float64);
    const bool nan = l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaN;
    all_number = all_number && (num || nan);
    any_number = any_number || num;
    all_bool = all_bool && l.is(IndexLabelKind::Bool);
  }
  if (labels.empty()) return {};
  if (all_time) return format_scalars_for_repr(labels, std::nullopt);
  if ((all_number && any_number) || all_bool) {
    std::vector<std::string> texts = format_scalars_for_repr(labels, std::nullopt);
    const std::uint64_t w = widest(texts);
    for (std::string& t : texts) t = pad_right(t, w);
    return texts;
  }
  std::vector<std::string> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) out.push_back(types::label_to_string(l));
  return out;
}

// Blanks a label equal to its left neighbour, level by level, stopping at the first level
// that differs; the last level is never blanked.
void sparsify_levels(std::vector<std::vector<std::string>>& texts,
                     const std::vector<std::vector<IndexLabel>>& labels) {
  if (labels.empty()) return;
  const std::size_t n = labels[0].size();
  for (std::size_t c = n; c-- > 1;) {
    for (std::size_t level = 0; level + 1 < labels.size(); ++level) {
      if (!types::label_eq(labels[level][c], labels[level][c - 1])) break;
      texts[level][c].clear();
    }
  }
}

bool blank_before_header(const columnar::Column& column) {
  using types::DTypeKind;
  switch (column.dtype().kind()) {
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
    case DTypeKind::BoolNullable: return true;
    case DTypeKind::Bool: return !columnar::column_has_nulls(column);
    default: return false;
  }
}

// The rendering of the kept columns (all columns, or those of a column cut).
struct Layout {
  std::vector<std::uint64_t> columns;   // positions in the frame
  std::optional<std::uint64_t> dots_after;  // head column count of a column cut
  std::uint64_t total_columns = 0;
};

struct Rendered {
  std::optional<Block> index_block;
  std::vector<Block> data_blocks;
  bool rows_cut = false;
};

Rendered render_blocks(const frame::DataFrame& frame, const ReprDisplayOptions& o, bool show_index,
                       const TextStyle& style, const Layout& layout, const RowSelection& sel) {
  const index::MultiIndex* row_mi = frame::frame_row_multiindex(frame);
  const auto names = frame::frame_column_names(frame);
  const std::size_t kept = layout.columns.size();
  Rendered out;
  out.rows_cut = sel.head.has_value();

  // Header rows: one list of cells per kept column, plus the index header cells.
  std::vector<std::vector<std::string>> header_cells(kept);
  std::vector<std::string> index_header;
  if (!style.header_off) {
    if (frame.column_multiindex && !style.header_aliases) {
      const index::MultiIndex& cmi = *frame.column_multiindex;
      const std::size_t nlevels = cmi.levels.size();
      std::vector<std::vector<IndexLabel>> labels(nlevels);
      std::vector<std::vector<std::string>> texts(nlevels);
      for (std::size_t l = 0; l < nlevels; ++l) {
        for (std::uint64_t c : layout.columns) labels[l].push_back(c < cmi.levels[l].size() ? cmi.levels[l][c] : IndexLabel());
        texts[l] = level_label_texts(labels[l]);
      }
      if (!style.sparsify_off) sparsify_levels(texts, labels);
      for (std::size_t k = 0; k < kept; ++k)
        for (std::size_t l = 0; l < nlevels; ++l) header_cells[k].push_back(texts[l][k]);
      bool any_name = false;
      for (const auto& n : cmi.names) any_name = any_name || n.has_value();
      for (std::size_t l = 0; l < nlevels; ++l)
        index_header.push_back(any_name && l < cmi.names.size() && cmi.names[l] ? cmi.names[l]->text : "");
    } else {
      std::vector<std::string> texts;
      if (style.header_aliases) {
        for (std::uint64_t c : layout.columns) texts.push_back((*style.header_aliases)[c]);
      } else {
        std::vector<IndexLabel> labels;
        labels.reserve(kept);
        for (std::uint64_t c : layout.columns) labels.push_back(frame::frame_column_label(frame, names[c]));
        texts = frame_label_texts(labels);
      }
      for (std::size_t k = 0; k < kept; ++k) {
        const std::uint64_t c = layout.columns[k];
        std::string t = std::move(texts[k]);
        const bool formatted = c < style.has_formatter.size() && style.has_formatter[c];
        const columnar::Column* column = frame::frame_column_at(frame, c);
        if (!style.header_aliases && !formatted && column != nullptr && blank_before_header(*column))
          t.insert(t.begin(), ' ');
        header_cells[k].push_back(std::move(t));
      }
      index_header.push_back(frame.columns.name ? frame.columns.name->text : "");
    }
    if (style.index_names_off)
      for (std::string& h : index_header) h.clear();
  }
  const std::size_t header_rows = style.header_off ? 0 : index_header.size();

  // Index names row.
  bool names_row = false;
  std::vector<std::string> index_names;
  if (show_index && !style.index_names_off) {
    if (row_mi != nullptr) {
      for (const auto& n : row_mi->names) {
        names_row = names_row || n.has_value();
        index_names.push_back(n ? n->text : "");
      }
    } else if (frame.index.name()) {
      names_row = true;
      index_names.push_back(frame.index.name()->text);
    }
  }
  const std::size_t lead = header_rows + (names_row ? 1 : 0);
  const std::size_t marker_line = lead + (sel.head ? *sel.head : 0);

  // Index block.
  if (show_index) {
    std::vector<Block> levels;
    if (style.index_texts) {
      levels.push_back(*style.index_texts);
    } else if (row_mi != nullptr) {
      std::vector<std::vector<IndexLabel>> labels(row_mi->levels.size());
      std::vector<std::vector<std::string>> texts(row_mi->levels.size());
      for (std::size_t l = 0; l < row_mi->levels.size(); ++l) {
        const auto& level = row_mi->levels[l];
        for (std::uint64_t p : sel.positions) labels[l].push_back(p < level.size() ? level[p] : IndexLabel());
        texts[l] = format_scalars_for_repr(labels[l], std::nullopt);
      }
      if (!style.sparsify_off) {
        // Rows are sparsified like the column header: walk rows from the last up.
        const std::size_t n = sel.positions.size();
        for (std::size_t r = n; r-- > 1;) {
          for (std::size_t l = 0; l + 1 < labels.size(); ++l) {
            if (!types::label_eq(labels[l][r], labels[l][r - 1])) break;
            texts[l][r].clear();
          }
        }
      }
      levels = std::move(texts);
    } else {
      levels.push_back(format_scalars_for_repr(labels_at_positions(frame.index, sel.positions), frame.index.tz()));
    }
    for (std::size_t l = 0; l < levels.size(); ++l) {
      if (names_row) levels[l].insert(levels[l].begin(), l < index_names.size() ? index_names[l] : "");
      if (style.index_width != 0) {
        check_format_width(style.index_width);
        for (std::string& t : levels[l]) pad_in_place(t, style.index_width);
      }
    }
    Block block = index_header;
    if (style.header_off) block.clear();
    for (std::string& line : lay_out_columns(levels, 1)) block.push_back(std::move(line));
    const std::uint64_t w = widest(block);
    check_format_width(w);
    for (std::string& line : block) pad_in_place(line, w);
    if (sel.head) block.insert(block.begin() + static_cast<std::ptrdiff_t>(marker_line), pad_right(w < 4 ? ".." : "...", w));
    out.index_block = std::move(block);
  }

  // Data blocks.
  for (std::size_t k = 0; k < kept; ++k) {
    const std::uint64_t c = layout.columns[k];
    const bool styled = c < style.column_texts.size() && style.column_texts[c].has_value();
    std::vector<std::string> cells;
    if (styled) {
      cells = *style.column_texts[c];
    } else if (const columnar::Column* column = frame::frame_column_at(frame, c)) {
      cells = column_value_texts(columnar::column_take(*column, sel.positions));
    }
    for (std::string& t : cells) {
      t = frame::cut_to_colwidth(std::move(t), o.max_colwidth);
      if (!show_index && !styled && !t.empty() && t[0] == ' ') t.erase(t.begin());
    }
    const std::uint64_t body_w = widest(cells);
    std::uint64_t w = std::max(body_w, widest(header_cells[k]));
    if (c < style.column_widths.size()) w = std::max(w, style.column_widths[c]);
    check_format_width(w);
    Block block;
    for (const std::string& h : header_cells[k]) block.push_back(justify_cell(h, style.justify_code, w));
    if (names_row) block.emplace_back(w, ' ');
    for (std::string& line : justify_cell_texts(cells, style.justify_code, body_w, w)) block.push_back(std::move(line));
    if (sel.head) block.insert(block.begin() + static_cast<std::ptrdiff_t>(marker_line), pad_left(w < 4 ? ".." : "...", w));
    out.data_blocks.push_back(std::move(block));
  }
  return out;
}

}  // namespace frame_text_local
}  // namespace

namespace {
namespace frame_text_local {

// Joins blocks line by line: each block but the last padded to its width plus one blank.
std::vector<std::string> join_blocks(std::span<const Block> blocks) {
  std::size_t lines = 0;
  for (const Block& b : blocks) lines = std::max(lines, b.size());
  std::vector<std::uint64_t> widths;
  for (const Block& b : blocks) widths.push_back(widest(b));
  std::uint64_t line_width = 0;
  for (std::uint64_t w : widths) line_width += w + 1;
  std::vector<std::string> out(lines);
  for (std::string& line : out) line.reserve(line_width);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    if (!last) check_format_width(widths[i] + 1);
    for (std::size_t r = 0; r < lines; ++r) {
      const std::string_view cell = r < blocks[i].size() ? std::string_view(blocks[i][r]) : std::string_view();
      if (last)
        out[r] += cell;
      else
        append_padded(out[r], cell, widths[i] + 1);
    }
  }
  return out;
}

std::string join_lines(std::span<const std::string> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string render_layout(const frame::DataFrame& frame, const ReprDisplayOptions& o, bool show_index,
                          int show_dimensions, const ColumnLimit& limit, const TextStyle& style,
                          const Layout& layout) {
  const auto [rows, ncols] = frame::frame_shape(frame);
  const RowSelection sel = select_display_rows(o, rows);
  const bool truncated_state = std::holds_alternative<ColumnLimitTruncated>(limit);

  // Column limit: how many data columns fit. A count cuts before anything is formatted;
  // the terminal width needs the widths of every block.
  std::optional<std::uint64_t> cut;
  std::optional<Rendered> rendered;
  if (const auto* count = std::get_if<ColumnLimitCount>(&limit)) {
    if (count->count < ncols) cut = count->count;
  } else if (const auto* term = std::get_if<ColumnLimitTerminal>(&limit)) {
    const Rendered& r = rendered.emplace(render_blocks(frame, o, show_index, style, layout, sel));
    std::vector<std::uint64_t> widths;
    if (r.index_block) widths.push_back(widest(*r.index_block));
    for (const Block& b : r.data_blocks) widths.push_back(widest(b));
    std::uint64_t total = 0;
    for (std::uint64_t w : widths) total += w;
    if (!widths.empty()) total += widths.size() - 1;
    if (total + 1 > term->width && widths.size() >= 2) {
      while (total + 1 > term->width && widths.size() >= 2) {
        const std::size_t k = widths.size();
        std::size_t at = k / 2 + (k % 4 == 3 ? 1 : 0);
        if (at >= k) at = k - 1;
        total -= widths[at] + 1;
        widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(at));
        if (k == 2) break;
      }
    }
    std::uint64_t fit = widths.size();
    if (show_index) fit = fit == 0 ? 0 : fit - 1;
    fit = std::max<std::uint64_t>(fit, 2);
    if (fit < ncols) cut = fit;
  }
  if (cut && !truncated_state) {
    const std::uint64_t m = *cut;
    Layout narrowed;
    narrowed.total_columns = ncols;
    if (m < 2) {
      for (std::uint64_t c = 0; c < m; ++c) narrowed.columns.push_back(c);
      narrowed.dots_after = m;
    } else {
      const std::uint64_t h = m / 2;
      for (std::uint64_t c = 0; c < h; ++c) narrowed.columns.push_back(c);
      for (std::uint64_t c = ncols - h; c < ncols; ++c) narrowed.columns.push_back(c);
      narrowed.dots_after = h;
    }
    return render_layout(frame, o, show_index, show_dimensions,
                         ColumnLimitTruncated{*narrowed.dots_after, ncols}, style, narrowed);
  }

  if (!rendered) rendered.emplace(render_blocks(frame, o, show_index, style, layout, sel));
  Rendered& r = *rendered;
  std::vector<Block> data = std::move(r.data_blocks);
  if (layout.dots_after) {
    std::size_t lines = r.index_block ? r.index_block->size() : (data.empty() ? 0 : data[0].size());
    for (const Block& b : data) lines = std::max(lines, b.size());
    Block dots(lines, " ...");
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(*layout.dots_after, data.size())),
                std::move(dots));
  }

  std::string text;
  if (!o.width) {
    std::vector<Block> blocks;
    if (r.index_block) blocks.push_back(*r.index_block);
    for (Block& b : data) blocks.push_back(std::move(b));
    text = join_lines(join_blocks(blocks));
  } else {
    const std::int64_t index_w = r.index_block ? static_cast<std::int64_t>(widest(*r.index_block)) : 0;
    const std::int64_t room =
        static_cast<std::int64_t>(*o.width) - (r.index_block ? index_w + 1 : 0);
    std::vector<std::vector<std::size_t>> chunks;
    std::int64_t running = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::int64_t w = static_cast<std::int64_t>(widest(data[i]));
      const bool last = i + 1 == data.size();
      if (!chunks.empty() && running + w + 3 + (last ? 2 : 0) <= room) {
        chunks.back().push_back(i);
        running += w + 1;
      } else {
        chunks.push_back({i});
        running = w + 1;
      }
    }
    std::size_t lines = r.index_block ? r.index_block->size() : 0;
    for (const Block& b : data) lines = std::max(lines, b.size());
    std::vector<std::string> parts;
    for (std::size_t ci = 0; ci < chunks.size(); ++ci) {
      std::vector<Block> blocks;
      if (r.index_block) blocks.push_back(*r.index_block);
      for (std::size_t i : chunks[ci]) blocks.push_back(data[i]);
      if (chunks.size() > 1) {
        Block end(lines, ci + 1 < chunks.size() ? "  " : " ");
        if (ci + 1 < chunks.size() && !end.empty()) end[0] = " \\";
        blocks.push_back(std::move(end));
      }
      parts.push_back(join_lines(join_blocks(blocks)));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) text += "\n\n";
      text += parts[i];
    }
  }

  const bool columns_cut = layout.dots_after.has_value();
  const bool footer = r.rows_cut ? (show_dimensions == 1 || show_dimensions == 2)
                                 : (show_dimensions == 1 || (show_dimensions == 2 && columns_cut));
  if (footer) {
    const std::uint64_t total_cols = layout.total_columns != 0 ? layout.total_columns : ncols;
    text += fmt::format("\n\n[{} rows x {} columns]", rows, total_cols);
  }
  return text;
}

std::string empty_frame_text(const frame::DataFrame& frame) {
  const auto [rows, ncols] = frame::frame_shape(frame);
  std::vector<std::string> cols;
  if (frame.column_multiindex) {
    const index::MultiIndex& cmi = *frame.column_multiindex;
    for (std::uint64_t c = 0; c < ncols; ++c) {
      std::vector<IndexLabel> row;
      for (const auto& level : cmi.levels) row.push_back(c < level.size() ? level[c] : IndexLabel());
      cols.push_back(tuple_text(row));
    }
  } else {
    for (std::string_view n : frame::frame_column_names(frame)) cols.emplace_back(n);
  }
  std::vector<std::string> idx;
  if (const index::MultiIndex* mi = frame::frame_row_multiindex(frame)) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::vector<IndexLabel> row;
      for (const auto& level : mi->levels) row.push_back(r < level.size() ? level[r] : IndexLabel());
      idx.push_back(tuple_text(row));
    }
  } else if (rows > 0) {
    idx = format_scalars_for_repr(index::index_values_slice(frame.index), frame.index.tz());
  }
  return fmt::format("Empty DataFrame\nColumns: [{}]\nIndex: [{}]", fmt::join(cols, ", "), fmt::join(idx, ", "));
}

}  // namespace frame_text_local
}  // namespace

RowSelection select_display_rows(const ReprDisplayOptions& o, std::uint64_t rows) {
  RowSelection sel;
  if (o.max_rows && *o.max_rows != 0 && *o.max_rows < rows) {
    std::uint64_t m = *o.max_rows;
    if (o.min_rows && *o.min_rows != 0 && *o.min_rows <= *o.max_rows) m = *o.min_rows;
    if (m == 1) {
      sel.positions.push_back(0);
      sel.head = 1;
      return sel;
    }
    const std::uint64_t h = m / 2;
    sel.positions.reserve(2 * h);
    for (std::uint64_t i = 0; i < h; ++i) sel.positions.push_back(i);
    for (std::uint64_t i = rows - h; i < rows; ++i) sel.positions.push_back(i);
    sel.head = h;
    return sel;
  }
  sel.positions.resize(rows);
  for (std::uint64_t i = 0; i < rows; ++i) sel.positions[i] = i;
  return sel;
}

std::vector<std::string> lay_out_columns(std::span<const std::vector<std::string>> blocks, std::uint64_t gap) {
  using namespace frame_text_local;
  std::size_t lines = 0;
  for (const auto& b : blocks) lines = std::max(lines, b.size());
  std::vector<std::string> out(lines);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    const std::uint64_t w = widest(blocks[i]) + (last ? 0 : gap);
    check_format_width(w);
    for (std::size_t r = 0; r < lines; ++r) {
      const std::string_view cell = r < blocks[i].size() ? std::string_view(blocks[i][r]) : std::string_view();
      append_padded(out[r], cell, w);
    }
  }
  return out;
}

std::string justify_cell(std::string_view text, std::uint8_t code, std::uint64_t width) {
  // A single cell has no content width of its own to keep: align it directly.
  const std::string cell(text);
  return justify_cell_texts(std::span<const std::string>(&cell, 1), code, 0, width).front();
}

std::string frame_repr_text(const frame::DataFrame& frame, const ReprDisplayOptions& options, bool show_index,
                            int show_dimensions, const ColumnLimit& limit, const TextStyle& style) {
  using namespace frame_text_local;
  const auto [rows, ncols] = frame::frame_shape(frame);
  if (rows == 0 || ncols == 0) return empty_frame_text(frame);
  Layout all;
  all.total_columns = ncols;
  all.columns.resize(ncols);
  for (std::uint64_t c = 0; c < ncols; ++c) all.columns[c] = c;
  if (const auto* t = std::get_if<ColumnLimitTruncated>(&limit)) {
    all.dots_after = t->head;
    all.total_columns = t->total;
  }
  return render_layout(frame, options, show_index, show_dimensions, limit, style, all);
}

std::string frame_display_text(const frame::DataFrame& frame) {
  const ReprDisplayOptions options = repr_display_options();
  const ColumnLimit limit = repr_column_limit();
  return frame_repr_text(frame, options, true, 2, limit, TextStyle{});
}

std::vector<std::string> frame_label_texts(std::span<const types::IndexLabel> labels) {
  return frame_text_local::frame_label_texts(labels);
}

nb::object frame_to_string(const frame::DataFrame& frame, nb::handle buf, nb::handle columns, nb::handle col_space,
                           nb::handle header, bool index, std::string na_rep, nb::handle formatters,
                           nb::handle float_format, std::optional<bool> sparsify, bool index_names,
                           std::optional<std::string> justify, std::optional<std::uint64_t> max_rows,
                           std::optional<std::uint64_t> max_cols, nb::handle show_dimensions, std::string decimal,
                           std::optional<std::uint64_t> line_width, std::optional<std::uint64_t> min_rows,
                           std::optional<std::uint64_t> max_colwidth, std::optional<std::string> encoding) {
  int dims = 0;
  if (py_given(show_dimensions)) {
    if (PyUnicode_Check(show_dimensions.ptr()) && PyUnicode_CompareWithASCIIString(show_dimensions.ptr(), "truncate") == 0)
      dims = 2;
    else if (PyBool_Check(show_dimensions.ptr()))
      dims = show_dimensions.ptr() == Py_True ? 1 : 0;
    else
      raise_arg_error("show_dimensions", "expected None, a bool or \"truncate\"");
  }
  std::optional<frame::DataFrame> selected;
  const frame::DataFrame* target = &frame;
  if (py_given(columns)) {
    const std::vector<std::string> names = column_names_argument(columns);
    try {
      selected.emplace(frame::select_columns(frame, names));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
    target = &*selected;
  }
  ReprDisplayOptions options;
  options.max_rows = max_rows;
  options.min_rows = min_rows;
  options.max_colwidth = max_colwidth;
  options.width = line_width;

  TextKeywords kw;
  kw.justify = std::move(justify);
  kw.na_rep = std::move(na_rep);
  kw.decimal = std::move(decimal);
  kw.col_space = nb::borrow(col_space);
  kw.header = nb::borrow(header);
  kw.formatters = nb::borrow(formatters);
  kw.float_format = nb::borrow(float_format);
  kw.sparsify = sparsify;
  kw.index_names = index_names;
  const RowSelection sel = select_display_rows(options, frame::frame_row_count(*target));
  const TextStyle style = kw.style(*target, sel.positions, index);

  ColumnLimit limit = ColumnLimitUnlimited{};
  if (max_cols && *max_cols > 0) limit = ColumnLimitCount{*max_cols};
  std::string text = frame_repr_text(*target, options, index, dims, limit, style);
  return write_text_with_encoding(buf, std::move(text),
                                  encoding ? std::optional<std::string_view>(*encoding) : std::nullopt);
}

}  // namespace qv::py
