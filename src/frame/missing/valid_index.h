// The first and last row that holds at least one value.
#pragma once

#include <optional>

#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::frame {

// The row label, or none when every row is empty (or there are no rows or columns).
std::optional<IndexLabel> frame_first_valid_index(const DataFrame& frame);
std::optional<IndexLabel> frame_last_valid_index(const DataFrame& frame);

}  // namespace qv::frame
