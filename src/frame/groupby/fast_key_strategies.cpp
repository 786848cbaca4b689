#include "frame/groupby/fast_key_strategies.h"

#include "types/error.h"

namespace qv::frame {

std::optional<GroupKeys> fast_group_frame_by_keys(const FrameGrouping&) { return std::nullopt; }
CategoryGroups factorize_category_codes(std::span<const std::int32_t>, std::span<const types::Scalar>) {
  QV_PANIC("category groups: not built yet");
}
CategoryGroupRows group_rows_by_category_codes(std::span<const std::int32_t>, std::span<const types::Scalar>) {
  QV_PANIC("category groups: not built yet");
}

}  // namespace qv::frame
