#include "frame/groupby/fast_grouping.h"

#include "types/error.h"

namespace qv::frame {

std::uint64_t dense_span_limit(std::uint64_t) { QV_PANIC("fast grouping: not built yet"); }
std::optional<std::pair<std::int64_t, std::uint64_t>> i64_key_min_span(std::span<const std::int64_t>, std::uint64_t) {
  return std::nullopt;
}
FastGrouping dense_key_grouping(const FrameGrouping&, std::span<const std::int64_t>, std::int64_t, std::uint64_t) {
  QV_PANIC("fast grouping: not built yet");
}
FastGrouping text_key_grouping(const FrameGrouping&, const Column&) { QV_PANIC("fast grouping: not built yet"); }
std::optional<FastGrouping> dense_multi_key_grouping(const FrameGrouping&) { return std::nullopt; }
std::optional<FastGrouping> encoded_multi_key_grouping(const FrameGrouping&) { return std::nullopt; }
std::pair<Index, MultiIndex> dense_multi_key_index(const FrameGrouping&, const FastGrouping&) {
  QV_PANIC("fast grouping: not built yet");
}
std::pair<Index, MultiIndex> encoded_multi_key_index(const FrameGrouping&, const FastGrouping&) {
  QV_PANIC("fast grouping: not built yet");
}

}  // namespace qv::frame
