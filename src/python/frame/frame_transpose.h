// The transpose behind DataFrame.T, transpose and swapaxes.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::py {

// The engine transpose (its errors raised as ValueError with their text), with the row
// MultiIndex becoming the column MultiIndex and the column MultiIndex the row one.
frame::DataFrame py_frame_transpose(const frame::DataFrame& frame);

}  // namespace qv::py
