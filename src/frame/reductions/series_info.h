// The short text summary of one Series (Series.info).
#pragma once

#include <cstdint>
#include <string>

#include "frame/model/series.h"

namespace qv::frame {

// The values' shallow bytes plus the index: 8 per label (a range index too), 1 per Bool label.
std::uint64_t series_memory_usage_with_index(const Series& series);

// "Series: {}\nLength: {}\nNon-Null Count: {}\nDtype: {}\nMemory Usage: {} bytes".
std::string series_info_text(const Series& series);

}  // namespace qv::frame
