// The engine entry of the as-of merge.
#pragma once

#include <string_view>

#include "frame/model/data_frame.h"
#include "join/asof_request.h"

namespace qv::join {

// Every left row, in order and under the left row index, with at most one right partner:
// the checks and matching first, then the output.
frame::DataFrame merge_asof_frames(const frame::DataFrame& left, const frame::DataFrame& right,
                                   std::string_view key, AsofDirection direction, const AsofOptions& options);

}  // namespace qv::join
