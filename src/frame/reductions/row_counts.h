// The count of cells holding a value in each row, over every column whatever its dtype:
// DataFrame.count along rows, and the per-row counts behind skipna=False and min_count
// of the row reductions.
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// An unnamed Int64 Series under a copy of the frame's row index. Missing: Null, a NaN
// float, a NaT duration, instant or period; an empty text counts.
Series frame_row_valid_counts(const DataFrame& frame);

}  // namespace qv::frame
