// Columns built from plain values without going through Scalars: n rows of one value,
// and a Float64 column over a float array the caller hands over.
//
// Every column made here gets a fresh value array with one owner; unless said
// otherwise its rows are all valid and it shares the process-wide all-valid mask.
#pragma once

#include <cstdint>
#include <optional>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/shared_buf.h"

namespace qv::columnar {

// n rows of `value` in a Bool column.
Column column_from_constant_bool(bool value, std::uint64_t n);
// n rows of `value` in an Int64 column.
Column column_from_constant_i64(std::int64_t value, std::uint64_t n);
// n rows of `x` in a Float64 column; a NaN constant makes every row missing.
Column column_from_constant_f64(std::uint64_t n, double x);
// A Float64 column over `values` (not copied) in which the NaN rows are missing.
Column column_from_shared_f64(SharedBuf<double> values);

// The shared float buffer whose missing rows are exactly its NaN rows, with the
// all-finite flag set when `all_finite` is given and left to be computed otherwise.
StoragePtr shared_f64_storage(SharedBuf<double> values, std::optional<bool> all_finite);
// A new shared array of n copies of `value`.
SharedBuf<std::int64_t> shared_i64_filled(std::uint64_t n, std::int64_t value);

}  // namespace qv::columnar
