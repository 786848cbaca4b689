#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

bool is_fast_path_agg_name(std::string_view name) {
  QV_PANIC("is_fast_path_agg_name: not built yet");
}
std::vector<std::string> value_column_names(const FrameGrouping& gb) {
  QV_PANIC("value_column_names: not built yet");
}
std::optional<SelectedGrouping> select_fast_grouping(const FrameGrouping& gb) {
  QV_PANIC("select_fast_grouping: not built yet");
}
DataFrame groupby_aggregate_by_name(const FrameGrouping& gb, std::string_view name) {
  QV_PANIC("groupby_aggregate_by_name: not built yet");
}
DataFrame groupby_sum(const FrameGrouping& gb) {
  QV_PANIC("groupby_sum: not built yet");
}
DataFrame groupby_mean(const FrameGrouping& gb) {
  QV_PANIC("groupby_mean: not built yet");
}
DataFrame groupby_prod(const FrameGrouping& gb) {
  QV_PANIC("groupby_prod: not built yet");
}
DataFrame groupby_median(const FrameGrouping& gb) {
  QV_PANIC("groupby_median: not built yet");
}
std::optional<DataFrame> route_non_reduction_name(const FrameGrouping& gb, std::string_view name) {
  QV_PANIC("route_non_reduction_name: not built yet");
}
DataFrame aggregate_by_name_general(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::string_view name) {
  QV_PANIC("aggregate_by_name_general: not built yet");
}
types::Scalar aggregate_group_values(std::string_view name, std::span<const types::Scalar> values, const types::DType& dtype) {
  QV_PANIC("aggregate_group_values: not built yet");
}
types::Scalar scalar_group_sum(const types::DType& dtype, std::span<const types::Scalar> values) {
  QV_PANIC("scalar_group_sum: not built yet");
}

}  // namespace qv::frame
