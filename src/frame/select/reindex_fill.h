// Reindexing rows with a fill method: a target label the frame lacks takes the row of the
// nearest label before it (pad) or after it (backfill).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/missing/numeric_fills.h"
#include "frame/model/data_frame.h"
#include "frame/select/reindex_rows.h"

namespace qv::frame::reindex {

// A target label the source lacks takes a neighbouring source row: "pad"/"ffill" the one
// before, "bfill"/"backfill" the one after, "nearest" the closer. `limit` caps the rows one
// source row fills; `tolerance[i]` drops a match of target i farther away than it.
RowIndexer reindex_fill_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                                const RowIndexer& exact, std::string_view method, std::optional<std::uint64_t> limit,
                                const std::optional<std::vector<double>>& tolerance);
RowIndexer pad_backfill_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target,
                                const RowIndexer& exact, FillDirection direction, std::optional<std::uint64_t> limit);
// |a - b| for numbers, durations and instants (nanoseconds); none for any other kind or NaT.
std::optional<double> label_distance(const IndexLabel& a, const IndexLabel& b);
RowIndexer index_get_indexer_with_method(const Index& source, const Index& target, std::string_view method,
                                         std::optional<std::uint64_t> limit,
                                         const std::optional<std::vector<double>>& tolerance);
DataFrame frame_reindex_rows_with_method(const DataFrame& frame, std::vector<IndexLabel> labels,
                                         std::string_view method, std::optional<std::uint64_t> limit,
                                         const std::optional<std::vector<double>>& tolerance);

}  // namespace qv::frame::reindex
