#include "python/groupby/group_listing.h"

#include "types/error.h"

namespace qv::py {

std::vector<GroupEntry> groupby_groups(const PyDataFrameGroupBy& state, bool with_unused) { QV_PANIC("groupby_groups: not built yet"); }
index::Index group_key_index(const PyDataFrameGroupBy& state, const std::vector<GroupEntry>& groups) { QV_PANIC("group_key_index: not built yet"); }
std::vector<std::vector<types::IndexLabel>> group_key_labels(const PyDataFrameGroupBy& state, const std::vector<GroupEntry>& groups) { QV_PANIC("group_key_labels: not built yet"); }
nb::object group_dict(const std::vector<std::vector<types::IndexLabel>>& keys, const std::vector<GroupEntry>& groups, const PyDataFrameGroupBy* state) { QV_PANIC("group_dict: not built yet"); }
nb::object grouped_size(const PyDataFrameGroupBy& state) { QV_PANIC("grouped_size: not built yet"); }

}  // namespace qv::py
