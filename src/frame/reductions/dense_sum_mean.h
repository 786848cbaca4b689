// Sum and mean of a frame whose store is a lazily transposed Float64 block, read from
// the underlying row buffers without building the transposed columns. Each answers
// none when the frame is not such a block; the caller then takes its general path.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Axis 0: one Float64 value per column, indexed by the column range.
std::optional<Series> dense_sum_mean_columns(const DataFrame& frame, bool is_mean, std::uint64_t min_count);
// Axis 1: one Float64 value per row, indexed by a copy of the row index.
std::optional<Series> dense_sum_mean_rows(const DataFrame& frame, bool is_mean, std::uint64_t min_count);

// The column labels as a unit Int64 range index when the frame renders its column
// names from a start and a count; carries the axis name and time zone.
std::optional<Index> frame_columns_range_index(const DataFrame& frame);
// Mean: sum / count, NaN without values; sum: NaN below min_count values.
std::vector<double> finish_sum_mean(std::vector<double> sums, const std::vector<std::uint64_t>& counts, bool is_mean,
                                    std::uint64_t min_count);

// The same under the operation codes the Python layer passes (0 sum, 1 mean).
std::optional<Series> frame_dense_column_reduce(const DataFrame& frame, std::uint8_t op, std::uint64_t min_count);
std::optional<Series> frame_dense_row_reduce(const DataFrame& frame, std::uint8_t op, std::uint64_t min_count);

}  // namespace qv::frame
