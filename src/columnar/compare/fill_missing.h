// Filling the missing rows of a column with one Scalar (fillna with a single value).
//
// The fill is converted to the column's dtype first; typed backings are filled
// straight into a new typed vector, everything else through the materialised
// Scalars. The input is never changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "types/scalar.h"

namespace qv::columnar {

// A copy of `column` whose missing rows (and NaN values of a Float64 column) hold
// `fill`. A column of dtype Null takes its dtype from the fill. Throws the TypesError
// of a fill that does not convert to the column's dtype, or the error of building
// the result.
Column column_fill_missing(const Column& column, const types::Scalar& fill);

// Row i keeps values[i] when `mask` says it is valid, else takes `fill`; rows at or
// past the mask's length count as missing.
std::vector<std::uint8_t> bool_fill_missing(std::span<const std::uint8_t> values, const ValidityMask& mask,
                                            bool fill);
// The same for nanoseconds, where a NaT value is missing too.
std::vector<std::int64_t> ns_fill_missing(std::span<const std::int64_t> values, const ValidityMask& mask,
                                          std::int64_t fill);

}  // namespace qv::columnar
