// The options of the CSV reader and its one entry, read_csv_frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/dtype.h"

namespace qv::io {

enum class BadLineMode : std::uint8_t { Error = 0, Warn = 1, Skip = 2 };

// A plain record lent to the reader; the reader never changes it. An absent optional list
// and a present empty one are different values.
struct CsvReadOptions {
  char delimiter = ',';
  char quotechar = '"';
  std::optional<char> escapechar;
  bool doublequote = true;
  std::optional<char> lineterminator;  // none: "\n", "\r" and "\r\n" all end a record
  std::optional<char> comment;
  bool skipinitialspace = false;
  bool header = true;
  std::uint64_t header_row = 0;
  std::optional<std::uint64_t> nrows;
  std::uint64_t skipfooter = 0;
  std::optional<std::vector<std::string>> usecols;
  std::optional<std::string> index_col;
  std::vector<std::string> na_values;
  std::optional<std::map<std::string, std::vector<std::string>>> na_values_by_column;
  bool keep_default_na = true;
  bool na_filter = true;
  std::vector<std::string> true_values;
  std::vector<std::string> false_values;
  std::optional<char> thousands;
  char decimal = '.';
  std::optional<std::map<std::string, types::DType>> dtype;
  std::optional<std::vector<std::string>> parse_dates;
  std::optional<std::vector<std::vector<std::string>>> parse_date_groups;
  std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> parse_date_named_groups;
  BadLineMode on_bad_lines = BadLineMode::Error;
};

// True when every field but skipinitialspace holds its default, except na_filter, which must
// equal `na_filter`.
bool csv_fast_path_eligible(const CsvReadOptions& options, bool na_filter);

// Reads the whole UTF-8 text; throws IoError.
frame::DataFrame read_csv_frame(std::string_view input, const CsvReadOptions& options);

}  // namespace qv::io
