// The number of each row's group and each row's position inside its group, aligned with
// the grouped Series; rows whose key is missing get a missing value.
#pragma once

#include "frame/groupby/series_grouping.h"
#include "frame/model/series.h"

namespace qv::frame {

// Groups numbered by first appearance (G - 1 - k when not ascending). Int64, or Float64
// with NaN when a row has no group. The result is unnamed and keeps the Series' index.
Series series_groupby_ngroup(const SeriesGrouping& grouping, bool ascending);
// 0, 1, ... down each group (c - 1, ..., 0 when not ascending); same shape as ngroup.
Series series_groupby_cumcount(const SeriesGrouping& grouping, bool ascending);

}  // namespace qv::frame
