// Two frames laid on their joint rows and on one common column list.
#pragma once

#include <utility>

#include "frame/model/data_frame.h"
#include "index/alignment.h"

namespace qv::frame {

// Both frames on the joint row index of `how` and the union of the column labels; a
// column a frame lacks is all missing there. No row or column MultiIndex is carried.
std::pair<DataFrame, DataFrame> align_frame_rows(const DataFrame& left, const DataFrame& right, index::JoinHow how);

}  // namespace qv::frame
