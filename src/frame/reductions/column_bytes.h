// The bytes one column's values count for in nbytes, memory_usage and info: a fixed
// rule per dtype and numeric width, not a measurement of the storage held.
#pragma once

#include <cstdint>

#include "columnar/storage/column.h"

namespace qv::frame {

// With `deep` and a Utf8 column: the UTF-8 bytes of its text values (missing and
// non-text values add nothing). Otherwise (width + mask) x rows: the width from the
// column's narrow width tag when it has one, else 1 for Bool kinds, 24 for Interval,
// 0 for Sparse and 8 for every other dtype; a mask byte for the nullable Bool, Int64
// and Float64 dtypes. A figure past 2^64 - 1 saturates.
std::uint64_t column_nbytes(const columnar::Column& column, bool deep);

}  // namespace qv::frame
