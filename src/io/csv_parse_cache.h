// A process-wide cache of the two most recent fast-road CSV results, keyed by the text and
// the road (0 default dialect, 1 na_filter off). Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::io {

inline constexpr std::size_t kCsvCacheMaxBytes = 33554432;

std::optional<frame::DataFrame> csv_parse_cache_get(std::uint8_t path, std::string_view input);
void csv_parse_cache_put(std::uint8_t path, std::string_view input, const frame::DataFrame& result);

}  // namespace qv::io
