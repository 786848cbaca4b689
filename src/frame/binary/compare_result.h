// The result columns of compare (the two sides of the differing cells).
#pragma once

#include <vector>

#include "columnar/storage/column.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

// All-missing Float64 for an all-missing Int64 or Float64 source; otherwise the dtype
// the values give, Int64 turned to Float64 first when masked cells exist.
columnar::Column compare_result_column(std::vector<types::Scalar> values, bool has_masked,
                                       const types::DType& source);

}  // namespace qv::frame
