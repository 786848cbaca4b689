// Counts of the valid values of every column (count along axis 0).
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// An unnamed Int64 Series of the valid rows of every column, indexed by the typed
// column labels (the column range kept).
Series frame_count_columns(const DataFrame& frame);

}  // namespace qv::frame
