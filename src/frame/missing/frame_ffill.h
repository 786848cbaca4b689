// Forward fill of every column of a frame down its rows.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Each missing value (Null, NaN, NaT) takes the last present value above it in its
// column; with a limit, at most `limit` rows of a gap are filled. Values before the
// first present one stay missing. Dtypes are kept.
DataFrame frame_ffill(const DataFrame& frame, std::optional<std::uint64_t> limit);

}  // namespace qv::frame
