#include "python/groupby/groupby_combine.h"

#include "types/error.h"

namespace qv::py {

ApplyResult classify_apply_result(nb::handle value) { QV_PANIC("classify_apply_result: not built yet"); }
std::vector<std::vector<types::IndexLabel>> result_key_labels(bool as_index, const index::Index& key_index, const std::vector<std::uint64_t>& groups) { QV_PANIC("result_key_labels: not built yet"); }
std::vector<std::optional<index::LabelName>> result_key_names(bool as_index, const index::Index& key_index) { QV_PANIC("result_key_names: not built yet"); }
frame::DataFrame combine_group_frames(std::vector<frame::DataFrame> frames, CombineMode mode, const std::vector<std::vector<types::IndexLabel>>& keys, const std::vector<std::optional<index::LabelName>>& names, const std::vector<std::uint64_t>& positions) { QV_PANIC("combine_group_frames: not built yet"); }
frame::Series combine_group_series(std::vector<frame::Series> series, CombineMode mode, const std::vector<std::vector<types::IndexLabel>>& keys, const std::vector<std::optional<index::LabelName>>& names, const std::vector<std::uint64_t>& positions) { QV_PANIC("combine_group_series: not built yet"); }

}  // namespace qv::py
