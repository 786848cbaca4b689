// Column kernels of the matrix product: left columns as float views, a 4 x 4 tiled
// block kernel over row blocks, and the assembly of result columns from the blocks
// (serial, or by workers that claim result columns from a shared counter).
//
// Every result is ((0 + a0 x b0) + a1 x b1) + ... in inner-index order, each product
// rounded before it is added, so the block split and the worker count never change a bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/shared_buf.h"
#include "columnar/storage/typed_buffers.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// One left column: the borrowed values of a Float64 column without missing rows, or an
// owned vector of floats.
using DotLeftColumn = columnar::F64View;

// The results of one row block.
struct DotBlock {
  std::vector<std::uint8_t> nan_flags;  // per result column: some value of this block is NaN
  columnar::SharedBuf<double> values;   // rows x columns, column-major: column j, row r at j x rows + r
  std::uint64_t first_row = 0;          // in the left operand
  std::uint64_t rows = 0;
};

// Values per tile side of the block kernel and per panel of the packed right operand.
inline constexpr std::uint64_t kDotTile = 4;

// Writes one view per column position in [first, end) of `frame` into out[slot], ...;
// returns how many it wrote. Columns are read over rows [0, rows). A position without a
// column, or an output too short, is a panic.
std::uint64_t dot_prepare_columns(const DataFrame& frame, std::uint64_t first, std::uint64_t end, std::uint64_t rows,
                                  std::span<DotLeftColumn> out, std::uint64_t slot);

// Rows [first, end) of `column` as floats: Bool as 0 or 1, Int64 converted, Float64 as
// it is; NaN for missing values, texts, datetimes and every other kind.
std::vector<double> column_f64_or_nan(const columnar::Column& column, std::uint64_t first, std::uint64_t end);
// The same over materialised values.
std::vector<double> column_f64_or_nan(std::span<const types::Scalar> values, std::uint64_t first, std::uint64_t end);

// The right operand (P rows, one span per result column) packed in panels of four
// result columns: columns 4b .. 4b + 3 at inner index l lie at (b x P + l) x 4 + c,
// zero-padded past the last column.
std::vector<double> dot_pack_right_panels(std::span<const std::span<const double>> right, std::uint64_t inner);

// Rows [first_row, first_row + rows) of the product of the left views (P of them) with
// the packed panels for `columns` result columns. Views or panels too short are a panic.
DotBlock dot_block_kernel(std::span<const DotLeftColumn> left, std::span<const double> panels, std::uint64_t inner,
                          std::uint64_t columns, std::uint64_t first_row, std::uint64_t rows);

// Result columns [first, end) over `blocks` (sorted by first row, covering rows
// [0, total_rows) once) into out[slot], ...: a column some block flags is copied into
// one owned Float64 column (its NaN rows missing); any other shares the blocks' arrays.
// Blocks that do not tile the rows, a column beyond a block's flags, or an output too
// short are a panic.
void dot_assemble_columns(std::span<const DotBlock> blocks, std::uint64_t total_rows, std::uint64_t first,
                          std::uint64_t end, std::span<std::optional<columnar::Column>> out, std::uint64_t slot);

// The same for the result columns this worker claims one at a time from `counter`
// until it reaches `columns`; each column is built by exactly one of the workers
// sharing the counter, and the caller places it at its index.
std::vector<std::pair<std::uint64_t, columnar::Column>> dot_assemble_columns_worker(
    std::span<const DotBlock> blocks, std::uint64_t total_rows, std::atomic<std::uint64_t>& counter,
    std::uint64_t columns);

// The whole product over the prepared views and panels: the rows cut into blocks of
// whole tiles on scoped workers, then the result columns assembled by workers claiming
// them from one counter; on the calling thread below 2^20 multiply-adds or 2 workers.
// The same bits whatever the split.
std::vector<columnar::Column> dot_blocked_product(std::span<const DotLeftColumn> left, std::span<const double> panels,
                                                  std::uint64_t inner, std::uint64_t columns, std::uint64_t rows);

}  // namespace qv::frame
