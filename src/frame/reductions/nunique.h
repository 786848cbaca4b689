// Distinct-value counts of a DataFrame, per column (axis 0) or per row (axis 1).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Int64 counts per column or per row; any other axis is CompatibilityRejected "axis
// must be 0 or 1, got {axis}". Missing values count as one value when `dropna` is false.
Series frame_nunique(const DataFrame& frame, std::uint64_t axis, bool dropna);

// One count per column, indexed by the typed column labels (a column range is kept).
Series frame_nunique_columns(const DataFrame& frame, bool dropna);

// Distinct values of the column at `position`.
std::int64_t column_nunique(const DataFrame& frame, std::uint64_t position, bool dropna);

// The distinct values of one row in first-appearance order: true, 1 and 1.0 are one
// value; a Null and a NaN are two.
std::vector<types::Scalar> distinct_row_values(std::span<const types::Scalar> values, bool dropna);

// The text of a refused axis.
[[noreturn]] void reject_frame_axis(std::uint64_t axis);

}  // namespace qv::frame
