// The reductions along rows by operation: one value per row under a copy of the frame's
// row index, unnamed. Missing cells are always skipped; the caller applies skipna=False
// and min_count from frame_row_valid_counts.
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Durations for an all-Timedelta64 frame, Int64 for dense integers, else Float64.
Series frame_row_max(const DataFrame& frame);
Series frame_row_min(const DataFrame& frame);

// Dense integers wrap on overflow; a duration sum that overflows is NaT. A row without a
// number sums to 0.0 and multiplies to 1.0.
Series frame_row_sum(const DataFrame& frame);
// Refuses an all-Timedelta64 frame (TypeError): a product of durations is no duration.
Series frame_row_prod(const DataFrame& frame);

// Durations truncated toward zero for an all-Timedelta64 frame, else Float64.
Series frame_row_mean(const DataFrame& frame);

}  // namespace qv::frame
