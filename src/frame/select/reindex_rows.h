// Reindexing the rows of a frame: every target label takes the source row that bears it,
// and a label the source lacks gives a missing row (or a fill value).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame::reindex {

// One entry per target row: absent, or the position of a source row.
using RowIndexer = std::vector<columnar::OptPosition>;

// The indexer as 32-bit positions (all ones for absent); none when the source has more
// labels than that form can name.
inline constexpr std::uint32_t kCompactAbsent = 0xFFFFFFFFu;
std::optional<std::vector<std::uint32_t>> compact_indexer(const RowIndexer& indexer, std::uint64_t source_len);

// The frame over the target's labels, named like the frame's row index. Int64 columns
// with an absent row become Float64.
DataFrame frame_reindex_rows(const DataFrame& frame, const Index& target);
// frame_reindex_rows onto a new index of the labels.
DataFrame frame_reindex_labels(const DataFrame& frame, std::vector<IndexLabel> labels);
// The frame over the labels; an absent label gives `fill` in every column.
DataFrame frame_reindex_rows_fill(const DataFrame& frame, std::vector<IndexLabel> labels, const types::Scalar& fill);

// One column gathered by an indexer; absent rows are missing (NaT for time columns).
Column column_reindex(const Column& column, const RowIndexer& indexer);
// Positions computed arithmetically over Int64-backed indexes; none when not applicable.
std::optional<RowIndexer> int_range_indexer(const Index& source, const Index& target);
// A direct-address table over Int64 source labels of a small span; none when not applicable.
std::optional<RowIndexer> int64_direct_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target);
// A column of the values, kept in the family of the source dtype.
Column column_from_scalars_like(const types::DType& dtype, std::vector<types::Scalar> values);

// ---- shared with the fill methods ----

// Fails with "reindex cannot handle duplicate index labels" on a repeated source label.
void require_unique_source(const DataFrame& frame);
// Exact matches: Int64 arithmetic over a unit-range source, else the index lookup.
RowIndexer exact_row_indexer(const Index& source, const Index& target);
// The result frame: `columns` in the source's order, under its names and labels.
DataFrame assemble_reindexed(const DataFrame& frame, Index rows, std::vector<Column> columns);

}  // namespace qv::frame::reindex
