// One scalar repeated into a column: the broadcast behind operators with a scalar operand
// and behind setting a column to a scalar.
#pragma once

#include <cstdint>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::py {

// n copies of the value: Bool, Int64 and Float64 (n above 0) as a typed fill of that dtype,
// anything else, and every empty column, through dtype inference (its error as ValueError).
columnar::Column broadcast_scalar_column(types::Scalar value, std::uint64_t n);

// As broadcast_scalar_column, except that a NaN marker gives Float64 NaN and an empty
// column of a Bool, Int64 or Float64 value keeps that dtype: a column set to a scalar
// takes the scalar's dtype whatever its length.
columnar::Column broadcast_scalar_for_column(types::Scalar value, std::uint64_t n);

}  // namespace qv::py
