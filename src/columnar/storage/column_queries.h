// Whole-column questions every area asks (missing rows, present count, numeric check,
// shared Int64 values), dtype and dense-cache copies, and the recheck of a column's
// narrow width after an operation changed its values.
#pragma once

#include <cstdint>
#include <optional>

#include "columnar/storage/column.h"

namespace qv::columnar {

bool column_any_missing(const Column& column);
// Rows that are neither Null, a Float64 NaN nor a NaT.
std::uint64_t column_present_count(const Column& column);
bool column_is_empty(const Column& column);
// Rows [start, min(start + count, len)); an empty column of the dtype when start is
// not below the length.
Column column_slice_clamped(const Column& column, std::uint64_t start, std::uint64_t count);
// A clone when every value is numeric or missing; NonNumericValue otherwise.
Column column_require_numeric(const Column& column);
// The values of an Int64 column without missing rows as a shared array.
std::optional<SharedBuf<std::int64_t>> column_i64_shared_values(const Column& column);

types::DType dtype_clone(const types::DType& dtype);
bool dtype_eq(const types::DType& a, const types::DType& b);
DenseCache dense_cache_clone(const DenseCache& cache);

// Keeps the narrow width when the values still fit it, rounds Float32 columns to
// single precision, and drops the width otherwise. Never fails.
Column column_storage_code_rebuild(Column column);

}  // namespace qv::columnar
