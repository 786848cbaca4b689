// Rows of a grouped Series picked by their position inside each group, or whole groups:
// nth, head, tail, get_group, the group count and the label -> rows pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/groupby/series_grouping.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The rows at the positions, in the order given, with their index labels (the index
// keeps its name) and the Series' name. A position past the end is a panic.
Series series_take_rows(const Series& series, std::span<const std::uint64_t> positions);

// Row n of each group (n < 0 counts from the group's end), listed in group order.
Series series_groupby_nth(const SeriesGrouping& grouping, std::int64_t n);
// The first n rows of each group (n < 0: all but the last |n|), in the Series' order.
Series series_groupby_head(const SeriesGrouping& grouping, std::int64_t n);
// The last n rows of each group (n < 0: all but the first |n|), in the Series' order.
Series series_groupby_tail(const SeriesGrouping& grouping, std::int64_t n);
// The rows of the first group, in group order, whose label's display text or debug text
// is `name`; FrameError "group '<name>' not found" when none.
Series series_groupby_get_group(const SeriesGrouping& grouping, std::string_view name);
std::uint64_t series_groupby_ngroups(const SeriesGrouping& grouping);

// Each group's label with its ascending rows, in group order. Every group keeps its own
// pair, also when two labels compare equal (Int64 1 and Float64 1.0).
using LabelRows = std::vector<std::pair<types::IndexLabel, std::vector<std::uint64_t>>>;
LabelRows series_group_rows_by_label(const SeriesGrouping& grouping);

}  // namespace qv::frame
