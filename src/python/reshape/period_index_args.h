// The row PeriodIndex that DataFrame.to_period builds.
#pragma once

#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::py {

// The frame's row DatetimeIndex as periods at `freq` (the index's own or inferred frequency
// when none): TypeError "unsupported Type {}" naming the index's class otherwise.
index::Index to_period_index(const frame::DataFrame& frame, std::optional<std::string_view> freq);

}  // namespace qv::py
