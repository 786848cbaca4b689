// Melt of a wide table into a long one, and a table built from named value lists.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// The id columns, then the variable column (each value column's name text), then the value
// column: one block of the table's rows per value column, rows numbered from 0. No value
// names: every non-id column in column order. The value column takes the value columns'
// common dtype, else object. "missing column: {}" for a name the table lacks.
DataFrame frame_melt(const DataFrame& frame, const std::vector<std::string>& ids,
                     const std::vector<std::string>& values, std::optional<std::string> var_name,
                     std::optional<std::string> value_name);

// One column per (name, values) entry, in order, its dtype inferred from the values; the
// given row index, else a range index of the row count.
DataFrame frame_from_columns_and_index(std::vector<std::pair<std::string, std::vector<types::Scalar>>> entries,
                                       std::optional<Index> index);

}  // namespace qv::frame
