#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

void reject_text_value_columns(const FrameGrouping& gb, std::string_view name) {
  QV_PANIC("reject_text_value_columns: not built yet");
}
DataFrame aggregate_columns_by_codes(const DataFrame& frame, const std::vector<std::string>& value_columns, const DenseGroupIds& groups, std::string_view name, Index index) {
  QV_PANIC("aggregate_columns_by_codes: not built yet");
}
DataFrame aggregate_dense_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span, std::string_view name) {
  QV_PANIC("aggregate_dense_int_key: not built yet");
}
DataFrame aggregate_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::span<const std::int64_t> keys, std::string_view name) {
  QV_PANIC("aggregate_int_key: not built yet");
}
DataFrame aggregate_datetime_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::span<const std::int64_t> keys, bool is_datetime, std::string_view name) {
  QV_PANIC("aggregate_datetime_key: not built yet");
}
std::optional<DataFrame> aggregate_multi_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::string_view name) {
  QV_PANIC("aggregate_multi_key: not built yet");
}
std::optional<DataFrame> aggregate_category_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::string_view name) {
  QV_PANIC("aggregate_category_key: not built yet");
}
DataFrame aggregate_by_text_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns, std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::string_view name) {
  QV_PANIC("aggregate_by_text_key: not built yet");
}
Column dense_column_kernel(const DataFrame& frame, std::string_view name, const DenseGroupIds& groups, std::string_view column) {
  QV_PANIC("dense_column_kernel: not built yet");
}

}  // namespace qv::frame
