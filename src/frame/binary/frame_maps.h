// Column-parallel maps over every column of a frame, and the frame rebuilds that the
// arithmetic drivers share.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

// A copy in which every Bool column is Float64 (a plain copy without Bool columns).
DataFrame frame_bools_to_float64(const DataFrame& frame);

// The source's column labels and column MultiIndex record with a new row index and store.
DataFrame frame_with_index_and_store(const DataFrame& source, Index index, ColumnStore store);

}  // namespace qv::frame
