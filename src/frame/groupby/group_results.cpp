#include "frame/groupby/group_results.h"

#include "types/error.h"

namespace qv::frame {

std::optional<MultiIndex> group_key_multiindex(const FrameGrouping&, const GroupKeys&) {
  QV_PANIC("group results: not built yet");
}
DataFrame assemble_group_result(const FrameGrouping&, NamedColumns, std::vector<types::IndexLabel>, const GroupKeys&) {
  QV_PANIC("group results: not built yet");
}
GroupRowCodes group_row_labels(const FrameGrouping&) { QV_PANIC("group results: not built yet"); }
DataFrame frame_take_rows_checked(const DataFrame&, std::span<const std::uint64_t>) {
  QV_PANIC("group results: not built yet");
}

}  // namespace qv::frame
