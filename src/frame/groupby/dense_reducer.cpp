#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

DenseReduceResults dense_group_reduce(const DataFrame& frame, const std::vector<AggPair>& pairs, const std::vector<std::string>& columns, const DenseGroupIds& groups) {
  QV_PANIC("dense_group_reduce: not built yet");
}
NamedColumns dense_reduce_select(const std::vector<AggPair>& pairs, const DenseReduceResults& results) {
  QV_PANIC("dense_reduce_select: not built yet");
}
std::optional<DataFrame> groupby_dense_aggregate(const FrameGrouping& gb, const std::vector<AggPair>& pairs) {
  QV_PANIC("groupby_dense_aggregate: not built yet");
}
DataFrame groupby_aggregate_pairs(const FrameGrouping& gb, const std::vector<AggPair>& pairs) {
  QV_PANIC("groupby_aggregate_pairs: not built yet");
}
std::optional<DataFrame> groupby_dense_moment(const FrameGrouping& gb, std::string_view name) {
  QV_PANIC("groupby_dense_moment: not built yet");
}

}  // namespace qv::frame
