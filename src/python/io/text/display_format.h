// Display options of a repr and the cell texts of the text renderings: values by dtype,
// one scalar, label lists, category footers and the cells under the to_string keywords.
// Everything runs with the interpreter lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/render/text_format.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Layout limits of one rendering; absent = no limit.
struct ReprDisplayOptions {
  std::optional<std::uint64_t> max_rows;
  std::optional<std::uint64_t> min_rows;
  std::optional<std::uint64_t> max_colwidth;
  std::optional<std::uint64_t> width;
};

struct ColumnLimitUnlimited {};
struct ColumnLimitTerminal {
  std::uint64_t width;
};
struct ColumnLimitCount {
  std::uint64_t count;
};
// Internal state of a column-cut rendering: head columns and the total column count.
struct ColumnLimitTruncated {
  std::uint64_t head;
  std::uint64_t total;
};
using ColumnLimit = std::variant<ColumnLimitUnlimited, ColumnLimitTerminal, ColumnLimitCount, ColumnLimitTruncated>;

// A count option: explicitly none (None or negative), a count, or not set.
struct DisplayCount {
  enum class State : std::uint8_t { None, Count, NotSet };
  State state = State::NotSet;
  std::uint64_t count = 0;
};
DisplayCount read_display_count(std::string_view key);

ReprDisplayOptions repr_display_options();
ColumnLimit repr_column_limit();

// The float formatter of every table rendering, under display.float_format and
// display.precision.
std::vector<std::string> format_float_texts(std::span<const frame::OptF64> values);

std::string scalar_display_text(const types::Scalar& value);
// One text per row of the column, by dtype.
std::vector<std::string> column_value_texts(const columnar::Column& column);
// Display texts of labels (the index's zone for instants).
std::vector<std::string> format_scalars_for_repr(std::span<const types::IndexLabel> labels,
                                                 const std::optional<std::string>& tz);
std::vector<std::string> category_texts(std::span<const types::Scalar> categories);
std::string categories_footer(std::span<const types::Scalar> categories, bool ordered);
std::vector<std::string> level_label_texts(std::span<const types::IndexLabel> labels);

// The cell settings of the to_string keywords.
struct CellSettings {
  std::string na_rep = "NaN";
  std::string decimal = ".";
  nb::object float_format;  // null or None: not given
  bool leading_blank = true;
};

// The styled texts of the column, or nothing when the default texts apply. Python errors
// of the formatter and of float_format are raised.
std::optional<std::vector<std::string>> styled_cells(const columnar::Column& column, nb::handle formatter,
                                                     const CellSettings& settings);

// The cell texts of a column under a formatter and the cell settings: the styled texts,
// else the default texts.
std::vector<std::string> format_column_cells(const columnar::Column& column, nb::handle formatter,
                                             const CellSettings& settings);

}  // namespace qv::py
