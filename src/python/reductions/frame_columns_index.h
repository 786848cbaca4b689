// The column axis of a frame as an engine Index, as Python sees it.
#pragma once

#include "frame/model/data_frame.h"
#include "index/index.h"

namespace qv::py {

// A range index while the labels form the recorded range, else an Index of the labels;
// named with the column-axis name, carrying the columns' zone when one is recorded (a zone
// that does not apply is dropped).
index::Index py_frame_columns_index(const frame::DataFrame& frame);

}  // namespace qv::py
