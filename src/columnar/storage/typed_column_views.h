// More typed views of Float64 and Bool columns, and builders of Float64 columns whose
// values are computed on their first read (coalescing, shared square blocks, one row
// across many columns). A view shares the column's buffers and answers none when the
// dtype, mask or backing does not qualify; the caller then takes its general route.
// Also: the any-valid question of a mask and the integer rounding to a power of ten.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"

namespace qv::columnar {

// The first n values of an all-valid Float64 column, in place, when all of them are
// finite: a plain buffer or shared vector holding at least n values (its once-computed
// finite flag decides when it holds exactly n), a concatenation (n = the column's
// length; its contiguous copy is made once), a window (n = its length), else the dense
// cache. The slice's rows are buffer[offset, offset + n).
std::optional<F64ColumnSlice> column_f64_finite_view(const Column& column, std::uint64_t n);

// Values (missing rows as stored) and the column's mask of a Float64 column held in a
// plain buffer, a shared vector or a window into one, when their counts agree. A window
// outside its buffer is a panic.
std::optional<F64WithValidity> column_f64_values_with_validity(const Column& column);

struct F64BufferWithValidity {
  SharedBuf<double> buffer;
  std::span<const double> values;
  const ValidityMask* validity;
};
// The shared buffer of a Float64 column held in a plain buffer as long as its mask.
std::optional<F64BufferWithValidity> column_f64_buffer_with_validity(const Column& column);

// Whether the set bytes sit at first, first + step, ... (count of them); one set byte
// has step 1; none sets found = false.
MaskProgression bool_true_progression(std::span<const std::uint8_t> values);
// The progression of the true rows of an all-valid Bool column whose lazily built
// backing keeps it (shifted or strided bools); computed once per backing.
std::optional<MaskProgression> column_bool_true_progression(const Column& column);

// A Float64 column of first_mask.len() rows: row i is first[i] when first_mask has the
// row and first[i] is not NaN, else second[i]; computed on the first read. A source
// shorter than the column is a panic.
Column column_f64_coalesce_lazy(SharedBuf<double> first, SharedBuf<double> second, const ValidityMask& first_mask);

// One Float64 column per source column of a square block (the covariance or
// correlation matrix of `items`, over `rows` rows and at least `min_periods` pairs):
// column j is column j of the block. The block is computed once, on the first read of
// any of them.
std::vector<Column> columns_from_shared_block(std::vector<F64ColumnSlice> items, std::uint64_t rows,
                                              std::uint64_t min_periods, bool covariance);

// Source columns of a lazy transpose: `count` views of `rows` rows each.
struct SharedViewBlock {
  SharedBuf<F64ColumnSlice> views;
  std::uint64_t count = 0;
  std::uint64_t rows = 0;
};
// A view whose rows do not lie inside its buffer is a panic.
SharedViewBlock shared_block_from_views(std::vector<F64ColumnSlice> views, std::uint64_t rows);
// A Float64 column of block.count rows: row `row` of every source view, read on the
// first read. A row past the block is a panic.
Column column_f64_block_row(const SharedViewBlock& block, std::uint64_t row);

// Whether at least one row of the mask is valid (false for no rows).
bool validity_any_valid(const ValidityMask& mask);

// value rounded to a multiple of 10^|d|, ties to the even multiple; saturates at the
// int64 range; 0 when 10^|d| does not fit in 128 bits (|d| >= 39).
std::int64_t round_i64_to_pow10(std::int64_t value, std::int32_t d);

}  // namespace qv::columnar
