// The steps of read_csv around the engine read: dtype instructions, converters, column keys,
// header lists, index names, pattern separators, row rewrites and NA texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"
#include "io/csv_read_options.h"
#include "types/dtype.h"

namespace qv::py {

namespace nb = nanobind;

// ---- dtype instructions ----

// One cast after the read: to text ("string"), or to a narrow numeric kind (code 0..7:
// int8, int16, int32, uint8, uint16, uint32, uint64, float32) in its plain or nullable
// flavour. No column: every column.
struct CsvCastEntry {
  std::optional<std::string> column;
  bool to_string = false;
  std::uint8_t code = 0;
  bool nullable = false;
};

// What the dtype argument asks beyond the options' per-column map.
struct CsvDtypePlan {
  std::optional<types::DType> scalar;
  std::vector<CsvCastEntry> casts;
  nb::dict categoricals;  // keys as the caller gave them -> their categorical dtypes
};

// Fills options.dtype and the plan from the dtype argument (invalid handle: absent).
void classify_csv_dtype(nb::handle dtype, io::CsvReadOptions& options, CsvDtypePlan& plan);
// The text re-read (scalar dtype Utf8) and the big-integer re-read, over the same input.
frame::DataFrame apply_csv_rereads(frame::DataFrame frame, std::string_view text,
                                   const io::CsvReadOptions& options, CsvDtypePlan& plan, nb::handle index_col);
// The whole-frame cast, then the cast list.
frame::DataFrame apply_csv_casts(frame::DataFrame frame, const CsvDtypePlan& plan);
// The last step: astype through the categorical dict when it is not empty.
frame::DataFrame apply_csv_categoricals(frame::DataFrame frame, const CsvDtypePlan& plan);

// ---- converters and column keys ----

// A non-negative integer key is a position (IndexError "column position {} is out of
// range"); otherwise the key must be a str, returned unchecked.
std::string resolve_column_key(const frame::DataFrame& frame, nb::handle key);
frame::DataFrame apply_converters(frame::DataFrame frame, std::string_view text, const io::CsvReadOptions& options,
                                  nb::handle converters);

// ---- header lists ----

struct HeaderLevels {
  std::vector<std::vector<std::string>> levels;
  std::optional<std::vector<std::string>> index_name_row;
  std::vector<std::uint64_t> index_positions;
};

std::vector<std::uint64_t> header_list_index_positions(nb::handle index_col);
// The text left for the engine (the skipped rows, then the data rows) and the levels.
std::pair<std::string, HeaderLevels> split_header_rows(std::string_view text,
                                                       std::span<const std::uint64_t> header_rows,
                                                       std::uint64_t skipped,
                                                       std::span<const std::uint64_t> index_positions,
                                                       const io::CsvReadOptions& options);
std::vector<std::vector<std::string>> split_row_fields(std::string_view row, const io::CsvReadOptions& options);
frame::DataFrame apply_header_levels(frame::DataFrame frame, const HeaderLevels& levels);

// ---- index names and dates ----

// Whether the index column labelled "Unnamed: {n}" had an empty header cell.
bool header_cell_is_empty(std::string_view text, const io::CsvReadOptions& options, std::string_view name);
// parse_dates=True: the row index as datetimes when every label parses; none: unchanged.
std::optional<index::Index> parse_index_dates(const frame::DataFrame& frame);

// ---- text rewrites ----

// A separator of two or more bytes: the rewritten text and the substitute delimiter byte.
std::pair<std::string, char> rewrite_pattern_separator(std::string_view text, std::string_view sep, char quote,
                                                       nb::handle engine);
// skip_blank_lines=False: blank rows after the first row become rows of empty fields.
std::string keep_blank_rows(std::string_view text, char delimiter, char quote);
// skiprows given as a callable or a collection of row numbers; an escape byte keeps the byte
// after it inside its row.
std::string filter_skipped_rows(std::string_view text, nb::handle skiprows, char delimiter, char quote,
                                std::optional<char> escape = std::nullopt);

// ---- NA texts ----

std::vector<std::string> na_value_texts(nb::handle value);
void item_na_texts(nb::handle item, std::vector<std::string>& out);

}  // namespace qv::py
