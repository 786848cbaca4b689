// Column-parallel maps over every column of a frame, and the frame rebuilds that the
// arithmetic drivers share.
//
// A map computes one new column per source column, independently. It goes parallel
// (at most min(columns, worker_pool_size) workers) only from 2 columns and 2 workers
// and from a cell count (columns x rows) that pays for the threads: 16,384 for most
// maps, 3,145,728 for the cheap float operations add, sub, mul, div and floordiv.
// Results keep column order; the first failing column's error ends the map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

inline constexpr std::uint64_t kColumnMapCells = 16384;
inline constexpr std::uint64_t kScalarArithCells = 3145728;

// The per-column operation of a map: the new column of source column i.
using ColumnMapFn = std::function<Column(std::uint64_t)>;

// Columns 0 .. n-1 on the calling thread, in order.
std::vector<Column> map_columns_serial(const ColumnMapFn& op, std::uint64_t n);
// n columns of the index's row count, column-parallel from `cell_threshold` cells.
std::vector<Column> map_columns_parallel(const Index& rows, std::uint64_t n, const ColumnMapFn& op,
                                         std::uint64_t cell_threshold = kColumnMapCells);
// Every column of the frame (a lazily transposed store is counted without building it).
std::vector<Column> map_frame_columns_parallel(const DataFrame& frame, const ColumnMapFn& op,
                                               std::uint64_t cell_threshold = kColumnMapCells);

// ---- frame rebuilds ----

// The source's row index, column labels, MultiIndex records and duplicate-label flag
// over the new (name, column) pairs, one per source column (LengthMismatch otherwise).
DataFrame frame_from_column_results(const DataFrame& source, std::vector<std::pair<std::string, Column>> results);
// The source's column labels, column MultiIndex record and duplicate-label flag with a
// new row index and store. The row MultiIndex record is kept only when the index is a
// copy of the source's own. The constructor's length errors are returned.
DataFrame frame_with_index_and_store(const DataFrame& source, Index index, ColumnStore store);
// The same with the store built from the source's column names and `columns`.
DataFrame frame_with_new_rows(const DataFrame& source, Index index, std::vector<Column> columns);

// A copy in which every Bool column is Float64 (a plain copy without Bool columns).
DataFrame frame_bools_to_float64(const DataFrame& frame);

// ---- every column combined with one float, the column on the left ----

DataFrame frame_add_scalar_map(const DataFrame& frame, double x);
DataFrame frame_sub_scalar_map(const DataFrame& frame, double x);
DataFrame frame_mul_scalar_map(const DataFrame& frame, double x);
DataFrame frame_div_scalar_map(const DataFrame& frame, double x);
DataFrame frame_floordiv_scalar_map(const DataFrame& frame, double x);
// mod and pow split the elements of each column over workers on frames of fewer than
// 3 columns. pow first casts Bool columns to Float64; a missing element becomes NaN
// raised to x (1.0 for x = 0).
DataFrame frame_mod_scalar_map(const DataFrame& frame, double x);
DataFrame frame_pow_scalar_map(const DataFrame& frame, double x);

// ---- other per-column maps ----

// Every column's missing values replaced by `value`; a categorical column refuses a
// value outside its categories.
DataFrame frame_fillna_scalar_columns(const DataFrame& frame, const types::Scalar& value);
// DataFrame.diff along the rows; non-diffable columns are kept unchanged.
DataFrame frame_diff_columns(const DataFrame& frame, std::int64_t periods);
// DataFrame.round with a number of decimals; non-numeric columns are kept unchanged.
DataFrame frame_round_columns(const DataFrame& frame, std::int32_t decimals);

}  // namespace qv::frame
