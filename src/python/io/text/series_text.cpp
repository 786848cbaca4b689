#include "python/io/text/series_text.h"

#include <fmt/format.h>

#include <cmath>

#include "columnar/gather/gather.h"
#include "frame/render/text_format.h"
#include "index/period_index.h"
#include "python/args/dtype_args.h"
#include "python/convert/to_python.h"
#include "python/io/text/frame_text.h"
#include "python/io/text/text_helpers.h"

namespace qv::py {

namespace {
namespace series_text_local {

using types::IndexLabel;
using types::IndexLabelKind;

std::uint64_t widest_text(std::span<const std::string> texts) {
  std::uint64_t w = 0;
  for (const std::string& t : texts) w = std::max(w, frame::char_count(t));
  return w;
}

std::optional<std::string> freq_text(const index::Index& index) {
  if (index.freq()) return index.freq();
  if (index::index_len(index) == 0) return std::nullopt;
  const IndexLabel first = index.labels().label_at(0);
  if (first.is(IndexLabelKind::Period)) return std::string(index::period_freq_name(first.as_period().freq));
  return std::nullopt;
}

// The name part's text; none for a series without a name.
std::optional<std::string> name_text(const index::LabelName& name) {
  if (!name.label) {
    if (name.text.empty()) return std::nullopt;
    return name.text;
  }
  const IndexLabel& label = *name.label;
  if (label.is(IndexLabelKind::Float64) && std::isnan(label.as_f64())) return std::string("nan");
  if (label.is(IndexLabelKind::Null) && label.null_kind() == types::NullKind::NaN) return std::string("nan");
  if (label.is(IndexLabelKind::Object)) return object_label_text(label_to_py(label));
  return name.text;
}

}  // namespace series_text_local
}  // namespace

std::string series_repr_text(const frame::Series& series, const ReprDisplayOptions& options, bool show_index,
                             bool show_name_line, bool with_name, bool with_dtype, int length_mode,
                             const std::optional<std::vector<std::string>>& styled) {
  using namespace series_text_local;
  const std::uint64_t rows = columnar::column_len(series.values);
  const RowSelection sel = select_display_rows(options, rows);
  const bool cut = sel.head.has_value();

  std::vector<std::string> parts;
  if (auto f = freq_text(series.index)) parts.push_back(fmt::format("Freq: {}", *f));
  if (with_name)
    if (auto n = name_text(series.name)) parts.push_back(fmt::format("Name: {}", *n));
  if (length_mode == 1 || (length_mode == 2 && cut)) parts.push_back(fmt::format("Length: {}", rows));
  if (with_dtype) parts.push_back(fmt::format("dtype: {}", column_dtype_name(series.values)));
  std::string footer = fmt::format("{}", fmt::join(parts, ", "));
  const columnar::CategoricalMeta* cats =
      series.categorical ? &*series.categorical : series.values.categories();
  if (cats != nullptr) {
    if (!parts.empty()) footer += '\n';
    footer += categories_footer(cats->categories, cats->ordered);
  }
  if (rows == 0) return fmt::format("Series([], {})", footer);

  // Values.
  std::vector<std::string> values;
  const bool is_styled = styled.has_value();
  if (is_styled)
    values = *styled;
  else
    values = column_value_texts(columnar::column_take(series.values, sel.positions));
  for (std::string& t : values) {
    t = frame::cut_to_colwidth(std::move(t), options.max_colwidth);
    if (!show_index && !is_styled && !t.empty() && t[0] == ' ') t.erase(t.begin());
  }
  const std::uint64_t value_w = widest_text(values);
  frame::check_format_width(value_w);
  for (std::string& t : values) t = justify_cell(t, 2, value_w);

  // Index texts and the name line.
  std::vector<std::string> index_texts;
  std::optional<std::string> name_line;
  if (const auto& mi = series.index.row_multiindex(); mi != nullptr) {
    const std::size_t nlevels = mi->levels.size();
    std::vector<std::vector<IndexLabel>> labels(nlevels);
    std::vector<std::vector<std::string>> texts(nlevels);
    for (std::size_t l = 0; l < nlevels; ++l) {
      for (std::uint64_t p : sel.positions) labels[l].push_back(p < mi->levels[l].size() ? mi->levels[l][p] : IndexLabel());
      texts[l] = format_scalars_for_repr(labels[l], std::nullopt);
    }
    for (std::size_t r = sel.positions.size(); r-- > 1;) {
      for (std::size_t l = 0; l + 1 < nlevels; ++l) {
        if (!types::label_eq(labels[l][r], labels[l][r - 1])) break;
        texts[l][r].clear();
      }
    }
    bool any_name = false;
    for (std::size_t l = 0; l < nlevels; ++l) {
      const bool named = l < mi->names.size() && mi->names[l].has_value();
      any_name = any_name || named;
      texts[l].insert(texts[l].begin(), named ? mi->names[l]->text : "");
    }
    std::vector<std::string> lines = lay_out_columns(texts, 2);
    if (!lines.empty()) {
      if (any_name) name_line = lines.front();
      lines.erase(lines.begin());
    }
    index_texts = std::move(lines);
  } else {
    index_texts = format_scalars_for_repr(labels_at_positions(series.index, sel.positions), series.index.tz());
    if (series.index.name()) name_line = series.index.name()->text;
  }

  if (cut) {
    const auto at = static_cast<std::ptrdiff_t>(*sel.head);
    values.insert(values.begin() + at, value_w < 4 ? std::string("..") : justify_cell("...", 1, value_w));
    index_texts.insert(index_texts.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(index_texts.size())),
                       std::string());
  }

  std::vector<std::string> lines;
  if (show_index)
    lines = padded_row_lines(index_texts, values, widest_text(index_texts) + 3);
  else
    lines = std::move(values);

  std::string out;
  if (show_name_line && name_line) {
    out += *name_line;
    out += '\n';
  }
  out += fmt::format("{}", fmt::join(lines, "\n"));
  if (!footer.empty()) {
    out += '\n';
    out += footer;
  }
  return out;
}

std::string series_display_text(const frame::Series& series) {
  return series_repr_text(series, repr_display_options(), true, true, true, true, 2, std::nullopt);
}

}  // namespace qv::py
