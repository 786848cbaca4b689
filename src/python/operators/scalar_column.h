// One scalar repeated into a column: the broadcast behind operators with a scalar operand
// and behind setting a column to a scalar.
#pragma once

#include <cstdint>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::py {

// A NaN marker gives Float64 NaN; Bool, Int64 and Float64 a column of that dtype filled with
// the value; any other scalar `n` copies through column inference (its error as ValueError).
columnar::Column scalar_to_column(const types::Scalar& value, std::uint64_t n);

}  // namespace qv::py
