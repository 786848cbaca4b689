// Dtype conversion of frames (by mapping or whole) and of series.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"

namespace qv::frame {

// The named columns, each to its own dtype; every column bearing a mapped name is cast.
// Names are checked in the caller's order before any column is converted.
DataFrame frame_astype_columns(const DataFrame& frame, const std::vector<std::pair<std::string, types::DType>>& pairs);
DataFrame frame_astype_all(const DataFrame& frame, types::DType dtype);
Series series_cast_to_dtype(const Series& series, types::DType dtype);

}  // namespace qv::frame
