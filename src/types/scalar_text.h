// The plain text of a scalar, the name of a sparse dtype, and the number of distinct
// non-missing scalars.
#pragma once

#include <span>
#include <string>

#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::types {

// "None", "nan", "NaT", "True", "1.5", the text itself, … Never fails.
std::string scalar_to_text(const Scalar& value);

// The value dtype and fill value of a sparse dtype.
struct SparseDTypeRecord {
  DType dtype;
  Scalar fill_value;
};
// "Sparse[float64, nan]".
std::string sparse_dtype_text(const SparseDTypeRecord& sparse);

// Distinct non-missing values, keyed by kind and value (Int64 1, Float64 1.0 and "1"
// are three values); an Int64 scalar.
Scalar scalar_distinct_count(std::span<const Scalar> values);

}  // namespace qv::types
