// Services the dense aggregation paths share among their own files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame/groupby/dense_kernels.h"
#include "frame/groupby/group_aggregate.h"
#include "index/multi_index.h"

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

// Several complete Int64 keys coded mixed-radix (the last key fastest), in one pass over
// the rows: the code is the group id, or, when the table is sparse, the groups are
// numbered in output order over the present codes only. Ascending codes are ascending
// key tuples. None when a key is not a complete Int64 column, there are fewer than two
// keys or no rows, or the table would pass the span limit.
struct IntTupleCoding {
  std::unique_ptr<std::uint32_t[]> id_buffer;  // filled block by block: no zeroing pass
  std::span<const std::uint32_t> ids;          // per row, below `slots`
  std::uint64_t slots = 0;
  std::vector<std::uint64_t> order;      // ids in output order (first row, or key order with sort)
  std::vector<std::uint64_t> key_codes;  // the table code of each output group
  std::vector<std::int64_t> minimum;
  std::vector<std::uint64_t> stride;
  std::vector<std::uint64_t> span;
};
std::optional<IntTupleCoding> int_tuple_coding(const FrameGrouping& gb);
// The group index ("7|3" texts) and the row MultiIndex of the key values, per output group.
std::pair<Index, MultiIndex> int_tuple_index(const FrameGrouping& gb, const IntTupleCoding& coding);

// The dense reducer over ids held in any width (see dense_group_reduce).
DenseReduceResults dense_group_reduce_over(const DataFrame& frame, const std::vector<AggPair>& pairs,
                                           const std::vector<std::string>& columns, const dense::DenseIdsView& ids,
                                           std::uint64_t slots, std::span<const std::uint64_t> order);

}  // namespace qv::frame
