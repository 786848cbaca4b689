#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

DataFrame groupby_cov(const FrameGrouping& gb) {
  QV_PANIC("groupby_cov: not built yet");
}
DataFrame groupby_corr(const FrameGrouping& gb) {
  QV_PANIC("groupby_corr: not built yet");
}
DataFrame groupby_cov_options(const FrameGrouping& gb, std::optional<std::uint64_t> min_periods, std::optional<std::int64_t> ddof, bool numeric_only) {
  QV_PANIC("groupby_cov_options: not built yet");
}
DataFrame groupby_corr_options(const FrameGrouping& gb, std::string_view method, std::optional<std::uint64_t> min_periods, bool numeric_only) {
  QV_PANIC("groupby_corr_options: not built yet");
}
DataFrame groupby_corrwith(const FrameGrouping& gb, const DataFrame& other) {
  QV_PANIC("groupby_corrwith: not built yet");
}
Series frame_corrwith(const DataFrame& frame, const DataFrame& other) {
  QV_PANIC("frame_corrwith: not built yet");
}
DataFrame group_sub_frame(const FrameGrouping& gb, std::span<const std::uint64_t> positions) {
  QV_PANIC("group_sub_frame: not built yet");
}
DataFrame agg_dict_list(const FrameGrouping& gb, const std::vector<AggDictEntry>& entries) {
  QV_PANIC("agg_dict_list: not built yet");
}
DataFrame agg_dict_single(const FrameGrouping& gb, const std::vector<std::pair<std::string, std::string>>& entries) {
  QV_PANIC("agg_dict_single: not built yet");
}
DataFrame agg_named(const FrameGrouping& gb, const std::vector<NamedAggSpec>& specs) {
  QV_PANIC("agg_named: not built yet");
}
DataFrame attach_agg_pair_levels(DataFrame result, const std::vector<AggPair>& pairs) {
  QV_PANIC("attach_agg_pair_levels: not built yet");
}

}  // namespace qv::frame
