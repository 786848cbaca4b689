#include "frame/groupby/group_aggregate.h"

#include "types/error.h"

namespace qv::frame {

DataFrame groupby_apply_min_count(const FrameGrouping& gb, const DataFrame& result, std::uint64_t min_count, bool text_flag) {
  QV_PANIC("groupby_apply_min_count: not built yet");
}
DataFrame groupby_count(const FrameGrouping& gb) {
  QV_PANIC("groupby_count: not built yet");
}
Series groupby_size(const FrameGrouping& gb) {
  QV_PANIC("groupby_size: not built yet");
}
DataFrame groupby_nunique(const FrameGrouping& gb, bool dropna) {
  QV_PANIC("groupby_nunique: not built yet");
}
DataFrame groupby_nunique_fast(const FrameGrouping& gb) {
  QV_PANIC("groupby_nunique_fast: not built yet");
}
DataFrame groupby_any_all(const FrameGrouping& gb, bool is_all, bool skipna) {
  QV_PANIC("groupby_any_all: not built yet");
}
std::optional<DataFrame> groupby_any_all_fast(const FrameGrouping& gb, bool is_all) {
  QV_PANIC("groupby_any_all_fast: not built yet");
}
std::optional<DataFrame> groupby_first_last_fast(const FrameGrouping& gb, bool first) {
  QV_PANIC("groupby_first_last_fast: not built yet");
}
std::optional<DataFrame> groupby_text_min_max_fast(const FrameGrouping& gb, bool max) {
  QV_PANIC("groupby_text_min_max_fast: not built yet");
}
DataFrame groupby_max(const FrameGrouping& gb) {
  QV_PANIC("groupby_max: not built yet");
}
DataFrame groupby_min(const FrameGrouping& gb) {
  QV_PANIC("groupby_min: not built yet");
}
DataFrame groupby_first(const FrameGrouping& gb, bool skipna) {
  QV_PANIC("groupby_first: not built yet");
}
DataFrame groupby_last(const FrameGrouping& gb, bool skipna) {
  QV_PANIC("groupby_last: not built yet");
}

}  // namespace qv::frame
