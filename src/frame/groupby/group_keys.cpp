#include "frame/groupby/group_keys.h"

#include "types/error.h"

namespace qv::frame {

std::size_t KeyTupleHash::operator()(const KeyTuple&) const { QV_PANIC("group keys: not built yet"); }
bool KeyTupleEq::operator()(const KeyTuple&, const KeyTuple&) const { QV_PANIC("group keys: not built yet"); }
const std::vector<std::uint64_t>& GroupKeys::rows_of(const KeyTuple&) const { QV_PANIC("group keys: not built yet"); }
std::uint64_t GroupKeys::first_row(std::uint64_t) const { QV_PANIC("group keys: not built yet"); }
FrameGrouping frame_grouping_new(const DataFrame&, std::vector<std::string>, bool, bool, bool, bool) {
  QV_PANIC("group keys: not built yet");
}
FrameGrouping frame_groupby(const DataFrame&, std::vector<std::string>, bool, bool, bool) {
  QV_PANIC("group keys: not built yet");
}
const Column& grouping_key_column(const FrameGrouping&, std::size_t) { QV_PANIC("group keys: not built yet"); }
GroupKeys group_frame_by_keys(const FrameGrouping&) { QV_PANIC("group keys: not built yet"); }
GroupKeys group_frame_by_keys_general(const FrameGrouping&) { QV_PANIC("group keys: not built yet"); }
void sort_group_keys(const FrameGrouping&, GroupKeys&) { QV_PANIC("group keys: not built yet"); }
void rebuild_group_map(GroupKeys&) { QV_PANIC("group keys: not built yet"); }
types::IndexLabel group_key_value(const FrameGrouping&, std::uint64_t) { QV_PANIC("group keys: not built yet"); }
types::IndexLabel key_label_from_scalar(const types::Scalar&) { QV_PANIC("group keys: not built yet"); }

}  // namespace qv::frame
