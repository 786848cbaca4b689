// The CSV writer of the engine: a table (or single records) as delimited text, quoted and
// escaped like Python's csv module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::io {

struct CsvWriteOptions {
  std::string na_rep;
  std::string line_terminator = "\n";
  std::optional<std::string> index_label;
  std::optional<std::vector<std::string>> header_aliases;
  bool has_escape_char = false;
  char escape_char = '\0';
  bool header = true;
  bool index = true;
  bool doublequote = true;
  std::uint8_t quoting = 0;  // 0 minimal, 1 all, 2 non-numeric, 3 none
  char separator = ',';
  char quote_char = '"';
  char decimal = '.';
};

// One record ended by the line terminator; every field counts as text. IoError::csv on a
// field that needs escaping without an escape character.
std::string csv_record_writer(const std::vector<std::string>& fields, const CsvWriteOptions& options);
void append_csv_output_record(std::string& out, const std::vector<std::string>& fields,
                              const CsvWriteOptions& options);

// The whole table: the header record when options.header, then one record per row (row
// labels first when options.index). Large tables are formatted on worker threads. Must run
// on the thread that may read host objects (object cells are rendered there first).
std::string write_csv_frame(const frame::DataFrame& frame, const CsvWriteOptions& options);

}  // namespace qv::io
