// Unary operators of frames, applied column by column (whole columns spread over the
// workers once a frame is large enough), and the column builders of the transpose.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Cells (columns x rows) from which each operator spreads its columns over workers:
// the cheaper the per-cell work, the larger the frame must be.
inline constexpr std::uint64_t kAbsParallelCells = std::uint64_t{1} << 21;
inline constexpr std::uint64_t kNegParallelCells = std::uint64_t{1} << 17;
inline constexpr std::uint64_t kInvertParallelCells = std::uint64_t{1} << 14;
inline constexpr std::uint64_t kPosParallelCells = std::uint64_t{1} << 14;

Series series_abs(const Series& series);
Series series_negate(const Series& series);
// Logical not of Bool, bitwise not of Int64.
Series series_invert(const Series& series);
Series series_positive(const Series& series);

using SeriesOp = Series (*)(const Series&);
// Column j as a Series over the row index, through the operator; its values copied out.
Column frame_unary_column(const DataFrame& frame, std::uint64_t j, SeriesOp op);
// The operation on every column as a Series, results under the same labels; the first
// column error (in column order on the calling thread, in worker start order otherwise).
DataFrame par_map_columns(const DataFrame& frame, SeriesOp op, std::uint64_t threshold);

DataFrame frame_abs(const DataFrame& frame);
DataFrame frame_neg(const DataFrame& frame);
DataFrame frame_invert(const DataFrame& frame);
DataFrame frame_pos(const DataFrame& frame);

// ---- transpose column builders ----

// Copies of the first column bearing each name, in the list's order.
std::vector<Column> gather_columns_by_name(const DataFrame& frame, std::span<const std::string> names);
// The columns at positions [start, end); empty when end <= start.
std::vector<const Column*> column_refs_at(const DataFrame& frame, std::uint64_t start, std::uint64_t end);

using F64Sources = std::span<const std::span<const double>>;
using TransposeOutput = std::span<std::optional<StoreEntry>>;
// One Float64 column per row of the run (its values from every source in order),
// written from out[next_slot] on; next_slot advances past them.
void transpose_float64_rows_labels(std::span<const IndexLabel> labels, std::uint64_t first_row, F64Sources sources,
                                   TransposeOutput out, std::uint64_t& next_slot);
void transpose_float64_rows_int64(std::span<const std::int64_t> labels, std::uint64_t first_row,
                                  F64Sources sources, TransposeOutput out, std::uint64_t& next_slot);
// Rows [i0, i1), named label0 + row.
void transpose_float64_rows_range(std::uint64_t i0, std::uint64_t i1, std::int64_t label0, F64Sources sources,
                                  TransposeOutput out, std::uint64_t& next_slot);

}  // namespace qv::frame
