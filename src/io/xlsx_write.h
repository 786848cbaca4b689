// xlsx workbooks: one worksheet per queued table.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "frame/model/data_frame.h"

namespace qv::io {

struct SheetRequest {
  frame::DataFrame table;
  std::string sheet_name;
  std::optional<std::string> index_label;
  bool header = true;
  bool index = true;
};

// The bytes of an xlsx workbook holding the sheets in order. A sheet starts with the header
// row (the index label, or an empty cell, over the row labels, then the column names) when
// `header` is set, then one row per frame row; numbers and booleans are typed cells, other
// values inline texts, missing values and infinities empty cells. Throws IoError for a sheet
// name Excel refuses, two sheets of one name, or text that XML 1.0 cannot hold.
std::string write_excel_workbook(std::span<const SheetRequest> sheets);

}  // namespace qv::io
