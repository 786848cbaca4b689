// DataFrame.filter: rows or columns kept by their label text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Exactly one of `items` (listed labels, in list order, each once, absent ones
// skipped), `like` (substring) or `regex` (unanchored search) chooses the labels of
// `axis` (0 rows by their display text, 1 columns by name); matches keep axis order.
DataFrame frame_filter(const DataFrame& frame, const std::optional<std::vector<std::string>>& items,
                       const std::optional<std::string>& like, const std::optional<std::string>& regex,
                       std::uint64_t axis);

}  // namespace qv::frame
