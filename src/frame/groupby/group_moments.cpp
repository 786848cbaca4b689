#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

DataFrame groupby_idxmax(const FrameGrouping& gb) {
  QV_PANIC("groupby_idxmax: not built yet");
}
DataFrame groupby_idxmin(const FrameGrouping& gb) {
  QV_PANIC("groupby_idxmin: not built yet");
}
std::optional<DataFrame> groupby_arg_extreme_fast(const FrameGrouping& gb, bool max) {
  QV_PANIC("groupby_arg_extreme_fast: not built yet");
}
DataFrame groupby_std(const FrameGrouping& gb, std::uint64_t ddof) {
  QV_PANIC("groupby_std: not built yet");
}
DataFrame groupby_var(const FrameGrouping& gb, std::uint64_t ddof) {
  QV_PANIC("groupby_var: not built yet");
}
DataFrame groupby_sem(const FrameGrouping& gb, std::uint64_t ddof) {
  QV_PANIC("groupby_sem: not built yet");
}
DataFrame groupby_moment_sem(const FrameGrouping& gb) {
  QV_PANIC("groupby_moment_sem: not built yet");
}
DataFrame groupby_moment_skew(const FrameGrouping& gb) {
  QV_PANIC("groupby_moment_skew: not built yet");
}
DataFrame groupby_moment_kurt(const FrameGrouping& gb) {
  QV_PANIC("groupby_moment_kurt: not built yet");
}
DataFrame groupby_skew(const FrameGrouping& gb, bool skipna) {
  QV_PANIC("groupby_skew: not built yet");
}
DataFrame groupby_kurt(const FrameGrouping& gb) {
  QV_PANIC("groupby_kurt: not built yet");
}
DataFrame groupby_quantile(const FrameGrouping& gb, double q) {
  QV_PANIC("groupby_quantile: not built yet");
}
DataFrame groupby_ohlc(const FrameGrouping& gb) {
  QV_PANIC("groupby_ohlc: not built yet");
}
std::vector<std::string> ohlc_value_column_names(const FrameGrouping& gb) {
  QV_PANIC("ohlc_value_column_names: not built yet");
}
MultiIndex ohlc_column_multiindex(const FrameGrouping& gb) {
  QV_PANIC("ohlc_column_multiindex: not built yet");
}

}  // namespace qv::frame
