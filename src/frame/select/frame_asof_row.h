// The row of a frame "as of" a label, for callers that name it by its older name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// frame_asof (row_ranges.h).
Series frame_asof_row(const DataFrame& frame, const types::IndexLabel& label,
                      const std::optional<std::vector<std::string>>& subset);

}  // namespace qv::frame
