// Reindexing rows with a fill method: a target label the frame lacks takes the row of the
// nearest label before it (pad) or after it (backfill).
#pragma once

#include <cstdint>
#include <optional>

#include "frame/missing/numeric_fills.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

// The frame over the target labels. Exact labels take their (first) row; others the row of
// the last label below (Forward) or the first label above (Backward), at most `limit`
// consecutive targets in a row; the rest are missing rows. The frame's row index must be
// increasing: CompatibilityRejected "index must be monotonic increasing or decreasing".
DataFrame frame_reindex_rows_filled(const DataFrame& frame, const Index& target, FillDirection fill,
                                    std::optional<std::uint64_t> limit);

}  // namespace qv::frame
