// Services the dense aggregation paths share among their own files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frame/groupby/dense_kernels.h"
#include "frame/groupby/group_aggregate.h"

namespace qv::frame {

// A frame over `index` with the columns in the given order; repeated names stay.
DataFrame frame_from_columns(Index index, std::vector<std::pair<std::string, Column>> pairs);

// The column of each value column name: the k-th occurrence of a name takes the k-th
// column of that name, so namesakes keep their own columns.
std::vector<const Column*> resolve_value_columns(const DataFrame& frame, const std::vector<std::string>& names);

// Every column reduced over the dense ids, by position: serial below 2 columns or
// 16,384 cells, else one worker per column at most taking columns from one counter.
// A failed worker is FrameError "dense aggregate worker thread panicked".
std::vector<Column> aggregate_columns_by_position(const std::vector<const Column*>& columns,
                                                  const DenseGroupIds& groups, std::string_view name);
// The same over ids already held in a narrow width.
std::vector<Column> aggregate_columns_over_ids(const std::vector<const Column*>& columns,
                                               const dense::DenseIdsView& ids, std::uint64_t rows,
                                               std::uint64_t slots, std::span<const std::uint64_t> order,
                                               std::string_view name);

// The row-parallel var/std of one dense Int64 key; none when the branch does not apply
// (fewer than 2,000,000 rows, a span past 16,384, a value column not complete Float64,
// or fewer than two workers).
std::optional<DataFrame> dense_key_row_parallel_variance(const FrameGrouping& gb,
                                                         const std::vector<std::string>& value_columns,
                                                         std::span<const std::int64_t> keys, std::int64_t minimum,
                                                         std::uint64_t span, bool std_dev);

}  // namespace qv::frame
