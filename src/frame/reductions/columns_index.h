// The column labels of a frame as an Index, the axis reductions and summaries label by.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

// A range index when the columns are a range, else an index of the column labels.
Index frame_columns_index(const DataFrame& frame);

}  // namespace qv::frame
