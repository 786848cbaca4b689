// Group labels, the result frames of grouped aggregations, and the per-row group codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/model/data_frame.h"
#include "index/index.h"
#include "index/multi_index.h"

namespace qv::frame {

// Result columns in output order. Names may repeat: every namesake stays a column of
// its own, in place.
using NamedColumns = std::vector<std::pair<std::string, Column>>;

// A frame of the columns in order over this row index; columns are kept by position, so
// namesakes stay apart.
DataFrame frame_of_named_columns(Index index, OptMultiIndex row_multiindex, NamedColumns columns);

// The key MultiIndex (one level per key, the key values at each group's first row,
// levels named after the keys); none for fewer than two keys.
std::optional<MultiIndex> group_key_multiindex(const FrameGrouping& grouping, const GroupKeys& groups);

// Every group's label, the key at its first row, in group order.
std::vector<types::IndexLabel> group_first_row_labels(const FrameGrouping& grouping, const GroupKeys& groups);

// The result frame of a grouped aggregation: one row per group in group order, the
// keys in the row index (as_index) or in leading columns (a range index).
DataFrame assemble_group_result(const FrameGrouping& grouping, NamedColumns columns,
                                std::vector<types::IndexLabel> labels, const GroupKeys& groups);

// Per row its group number (missing for a row in no group) and the group labels.
struct GroupRowCodes {
  Column codes;
  Index labels;
};
GroupRowCodes group_row_labels(const FrameGrouping& grouping);

// "take: index {p} out of bounds for axis 0 with size {n}" for the first bad position.
DataFrame frame_take_rows_checked(const DataFrame& frame, std::span<const std::uint64_t> positions);

}  // namespace qv::frame
