// Small pure helpers of the reduction layer: one line of the info table, the dtypes the
// largest/smallest selections refuse, and the cast of a reduced value to a result dtype.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py {

// The cells at `order`, each left-aligned to the width of its position (never cut), two
// spaces apart, then a newline. Every position must be below both list lengths.
std::string info_table_row(std::vector<std::string> cells, std::span<const std::uint64_t> order,
                           std::span<const std::uint64_t> widths);
// The user-facing dtype name when nlargest / nsmallest refuse the column; none otherwise.
std::optional<std::string> nlargest_refused_dtype(const columnar::Column& column);
// A reduced value in the form a result of `target` holds; missing values become the
// target's missing value.
types::Scalar cast_scalar_to_dtype(const types::Scalar& value, const types::DType& target);

}  // namespace qv::py
