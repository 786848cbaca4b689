// The workbook, HTML, XML and columnar file readers behind the Python reader functions.
// Each takes the whole input in memory and gives engine frames or throws IoError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/io_error.h"

namespace qv::io {

// How each sheet of a workbook becomes a frame.
struct ExcelReadOptions {
  std::optional<std::uint64_t> nrows;                  // most data rows after the header row
  std::vector<std::uint64_t> skip_rows;                // sheet rows left out, from 0
  std::optional<std::vector<std::string>> usecols;     // labels kept
  std::optional<std::vector<std::string>> names;       // labels used instead of the header row
  std::uint64_t start_row = 0;                         // rows before it are passed over
  bool has_header = true;                              // the row at start_row gives the labels
};

// Every selected sheet (all of them without a list) as (name, frame), in workbook order.
std::vector<std::pair<std::string, frame::DataFrame>> read_excel_workbook(
    std::string_view content, const std::optional<std::vector<std::string>>& sheets,
    const ExcelReadOptions& options);

// The table at `position` (from 0, in document order) of an HTML document.
frame::DataFrame read_html_table(std::string_view document, std::uint64_t position);

// One row per element named `row_element` of an XML document.
frame::DataFrame read_xml_rows(std::string_view document, std::string_view row_element);

frame::DataFrame parquet_bytes_to_frame(std::string_view content);
frame::DataFrame feather_bytes_to_frame(std::string_view content);
// Always fails: there is no ORC reader.
frame::DataFrame orc_bytes_to_frame(std::string_view content);

}  // namespace qv::io
