#include "frame/groupby/fast_key_strategies.h"

#include "types/error.h"

namespace qv::frame {

std::optional<GroupKeys> fast_group_frame_by_keys(const FrameGrouping&) { return std::nullopt; }
}  // namespace qv::frame
