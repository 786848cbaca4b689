// Columns made of pieces of other columns' buffers: concatenated Int64 / Float64
// slices, one row read across a list of Float64 columns, and the columns of a shared
// square matrix. Built only on the first read of the values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// The pieces in order, each buffer[start, start + count); a piece outside its buffer
// is a panic. `total` is only the initial capacity.
std::vector<std::int64_t> concat_slices_i64(std::span<const I64SliceRecord> pieces, std::uint64_t total);
std::vector<double> concat_slices_f64(std::span<const F64SliceRecord> pieces, std::uint64_t total);
std::vector<Scalar> concat_slices_i64_scalars(std::span<const I64SliceRecord> pieces);
// NaN elements stay Float64 NaN.
std::vector<Scalar> concat_slices_f64_scalars(std::span<const F64SliceRecord> pieces);

// Element offset_c + r of every column slice c, in list order.
std::vector<double> row_across_columns_values(std::span<const F64ColumnSlice> slices, std::uint64_t r);

}  // namespace qv::columnar
