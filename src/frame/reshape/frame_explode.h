// explode: list cells of named columns become one row per item, the other columns repeated.
#pragma once

#include <string>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Each row is repeated once per item of its list cells in the named columns (an empty list
// gives one row holding a missing value, any other cell one row holding itself). The lists
// of one row must have one length across the named columns: CompatibilityRejected "columns
// must have matching element counts"; an empty name list: "column must be nonempty"; an
// unknown name: KeyError "column '{}' not found". `ignore_index` puts a range index.
DataFrame frame_explode(const DataFrame& frame, std::vector<std::string> names, bool ignore_index);

}  // namespace qv::frame
