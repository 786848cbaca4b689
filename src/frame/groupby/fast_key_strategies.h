// The fast strategies of group_frame_by_keys: direct tables, typed maps and category
// codes. Each gives exactly the GroupKeys of the general strategy, or declines.
#pragma once

#include <cstdint>
#include <optional>
#include "frame/groupby/group_keys.h"

namespace qv::frame {

// The GroupKeys of a fast strategy (already sorted when the grouping sorts), or none
// when no strategy applies.
std::optional<GroupKeys> fast_group_frame_by_keys(const FrameGrouping& grouping);

}  // namespace qv::frame
