// The most frequent values of a DataFrame, per column (axis 0) or per row (axis 1).
#pragma once

#include <cstdint>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// Axis 0: one column of modes per selected column; axis 1: frame_mode_rows. Any other
// axis is CompatibilityRejected "axis must be 0 or 1, got {axis}". Shorter lists are
// filled with NaN; `numeric_only` keeps Bool, Int64, Float64 and Timedelta64 columns.
DataFrame frame_mode(const DataFrame& frame, std::uint64_t axis, bool numeric_only, bool dropna);

// The modes of every row as the columns 0, 1, ... over the frame's row index; the
// nullable kinds count as numeric here. Columns are read by position, so namesakes
// each give their own cells.
DataFrame frame_mode_rows(const DataFrame& frame, bool numeric_only, bool dropna);

// A column of mode values: Null/Bool/Int64/Float64 lists get the dtype their kinds
// call for (Bool with Int64 is Float64); other lists are inferred.
Column mode_values_column(std::vector<types::Scalar> values);

DataFrame mode_frame_from_columns(NameList names, OptMultiIndex column_multiindex, Index index,
                                  std::vector<Column> columns);

}  // namespace qv::frame
