// Dense codes of a column's values: the keys that duplicate detection and row grouping fold
// together across columns.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// One code per row, equal exactly for equal values, numbered in order of first appearance.
// Missing values (a masked row, a NaN, a missing value of any kind) share one code, or get
// -1 with missing_sentinel. Int64 and Float64 columns are coded from their typed values
// (-0.0 is 0.0); other columns through the general factorisation.
std::vector<std::int64_t> column_dense_codes(const Column& column, bool missing_sentinel);

}  // namespace qv::frame
