// Borrowed per-row texts of a key column.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::frame {

// One view per row (length rows): from the contiguous buffer when there is one, else per
// value; none for a missing or non-text value. Views live no longer than the column.
std::vector<std::optional<std::string_view>> utf8_values_view(const columnar::Column& column, std::uint64_t rows);

}  // namespace qv::frame
