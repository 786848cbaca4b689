// Typed concatenation: the rows of several Float64 (or several Datetime64) columns
// appended into one column by block copies of their typed buffers, without building
// a Scalar per row. Any other input is "not possible" and the caller concatenates the
// materialised values itself.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"

namespace qv::columnar {

// The inputs' rows in order under the first input's dtype; none when the inputs are
// not all Float64 with typed values, or all Datetime64 of one zone with typed values.
std::optional<Column> column_concat(std::span<const Column* const> columns);

// column_f64_with_validity of every input in order; none as soon as one has none.
std::optional<std::vector<F64WithValidity>> column_f64_with_validity_list(std::span<const Column* const> columns);

}  // namespace qv::columnar
