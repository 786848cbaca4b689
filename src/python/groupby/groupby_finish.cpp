#include "python/groupby/groupby_finish.h"

#include "types/error.h"

namespace qv::py {

frame::DataFrame finish_group_frame(const PyDataFrameGroupBy& state, frame::DataFrame result) { QV_PANIC("finish_group_frame: not built yet"); }
frame::DataFrame finish_frame_reduction(const PyDataFrameGroupBy& state, std::string_view label, const std::function<frame::DataFrame()>& engine_result) { QV_PANIC("finish_frame_reduction: not built yet"); }
frame::DataFrame fill_unused_categories(frame::DataFrame result, const PyDataFrameGroupBy& state, std::string_view label) { QV_PANIC("fill_unused_categories: not built yet"); }
frame::DataFrame empty_result_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state, std::string_view label) { QV_PANIC("empty_result_dtypes: not built yet"); }
frame::DataFrame restore_declared_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state, std::string_view label) { QV_PANIC("restore_declared_dtypes: not built yet"); }
frame::DataFrame finish_grouped_result(const PyDataFrameGroupBy& state, frame::DataFrame result) { QV_PANIC("finish_grouped_result: not built yet"); }
std::vector<std::uint64_t> category_order_positions(const frame::Column& key, const index::Index& rows) { QV_PANIC("category_order_positions: not built yet"); }
frame::Series finish_group_series(frame::Series series, const frame::Column& key) { QV_PANIC("finish_group_series: not built yet"); }

}  // namespace qv::py
