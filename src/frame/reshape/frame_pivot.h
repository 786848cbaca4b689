// Pivot of a long table into a wide one: one row per index value, one column per
// columns value, each cell the value of the one row with that pair.
#pragma once

#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Rows and columns are the distinct values of the index and columns columns, ascending
// with missing labels last; column names are the values' texts; the row index is named
// after the index column's label. CompatibilityRejected: "pivot: column '{}' not found"
// (KeyError) and "pivot: duplicate entries, use pivot_table for aggregation".
DataFrame frame_pivot(const DataFrame& frame, std::string_view index, std::string_view columns,
                      std::string_view values);

}  // namespace qv::frame
