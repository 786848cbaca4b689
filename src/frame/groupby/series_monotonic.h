// Whether each group's values, in row order, never fall (increasing) or never rise
// (decreasing). A group holding a missing value is neither.
#pragma once

#include "frame/groupby/series_grouping.h"
#include "frame/model/series.h"

namespace qv::frame {

// One Bool per group in group order, indexed by the group labels (named after the key
// Series when its name is not empty) and named after the grouped Series.
Series series_groupby_is_monotonic_increasing(const SeriesGrouping& grouping);
Series series_groupby_is_monotonic_decreasing(const SeriesGrouping& grouping);

}  // namespace qv::frame
