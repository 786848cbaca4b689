// Grouped operations on row positions: head, tail, ngroup, cumcount, get_group, the
// group count and the rows of every group under its label.
//
// One key column of Int64 (dense span) or text takes a dense coding instead of GroupKeys;
// both roads give the same result.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The grouped frame's rows that are among the first n of their group (n < 0: all but the
// last |n|), every column, in row order under their own labels. Rows of no group are out.
DataFrame frame_groupby_head(const FrameGrouping& grouping, std::int64_t n);
// The last n rows of every group (n < 0: all but the first |n|).
DataFrame frame_groupby_tail(const FrameGrouping& grouping, std::int64_t n);

// Per row its group number (G - 1 - number when descending), over the frame's row index,
// named "". A row of no group is NaN and the column then Float64.
Series frame_groupby_ngroup(const FrameGrouping& grouping, bool ascending);
// Per row its position within its group (counted from the group's end when descending).
Series frame_groupby_cumcount(const FrameGrouping& grouping, bool ascending);

// The rows of the first group, in group order, whose label text or whose key debug texts
// (joined by ", ") equal `name`; "group '<name>' not found" otherwise.
DataFrame frame_groupby_get_group(const FrameGrouping& grouping, std::string_view name);
std::uint64_t frame_groupby_ngroups(const FrameGrouping& grouping);

// Every group's label (its key at its first row) with its ascending rows, in group order.
// Groups whose labels compare equal (Int64 1 and Float64 1.0, or joined texts that
// coincide) stay apart: this is a list of pairs, not a map.
using LabelRows = std::vector<std::pair<types::IndexLabel, std::vector<std::uint64_t>>>;
LabelRows frame_group_rows_by_label(const FrameGrouping& grouping);
// The entry the Python layer reaches the same list through.
LabelRows groupby_rows_by_label(const FrameGrouping& grouping);

// The names the Python layer calls these by.
inline DataFrame groupby_head(const FrameGrouping& grouping, std::int64_t n) { return frame_groupby_head(grouping, n); }
inline DataFrame groupby_tail(const FrameGrouping& grouping, std::int64_t n) { return frame_groupby_tail(grouping, n); }
inline Series frame_ngroup(const FrameGrouping& grouping, bool ascending) {
  return frame_groupby_ngroup(grouping, ascending);
}
inline Series frame_cumcount(const FrameGrouping& grouping, bool ascending) {
  return frame_groupby_cumcount(grouping, ascending);
}
inline DataFrame groupby_get_group(const FrameGrouping& grouping, std::string_view name) {
  return frame_groupby_get_group(grouping, name);
}
inline std::uint64_t frame_group_count(const FrameGrouping& grouping) { return frame_groupby_ngroups(grouping); }

}  // namespace qv::frame
