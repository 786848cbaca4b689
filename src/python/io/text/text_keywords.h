// The cell keywords of the table writers (to_string, to_html) and their resolution against
// a frame and the rows shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

struct TextStyle {
  // Per column: the styled texts of the rows shown, or absent for the default texts. An
  // empty list means every column keeps its defaults.
  std::vector<std::optional<std::vector<std::string>>> column_texts;
  std::vector<std::uint8_t> has_formatter;  // per column; empty: none
  std::vector<std::uint64_t> column_widths;  // per column; empty: col_space not given
  std::optional<std::vector<std::string>> header_aliases;
  std::optional<std::vector<std::string>> index_texts;  // one per row shown
  std::uint64_t index_width = 0;
  bool header_off = false;
  bool index_names_off = false;
  bool sparsify_off = false;
  std::uint8_t justify_code = 2;  // 0 left, 1 centre, 2 right
};

struct TextKeywords {
  std::optional<std::string> justify;
  std::string na_rep = "NaN";
  std::string decimal = ".";
  nb::object col_space;     // null or None: not given
  nb::object header;
  nb::object formatters;
  nb::object float_format;
  std::optional<bool> sparsify;
  bool index_names = true;

  // Resolves the keywords against the frame and the row positions that will be shown.
  // Python errors of formatters, float_format and the keyword objects are raised.
  TextStyle style(const frame::DataFrame& frame, std::span<const std::uint64_t> positions,
                  bool leading_blank) const;
};

// The `columns` keyword: None keeps the frame; a str is refused with TypeError; a sequence
// of names selects those columns (KeyError for a name no column bears).
frame::DataFrame apply_columns_argument(const frame::DataFrame& frame, nb::handle columns);

// The names of a `columns` argument: TypeError "Can't extract `str` to `Vec`" for a str,
// TypeError for an item that is no str.
std::vector<std::string> column_names_argument(nb::handle columns);

[[noreturn]] void value_error_from_text(std::string_view text);

// int(obj) as a width; negative values give 0.
std::uint64_t python_int_width(nb::handle obj);

}  // namespace qv::py
