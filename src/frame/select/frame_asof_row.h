// The row of a frame "as of" a label: the last row at or before it with no missing value
// in the subset columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// One value per column, indexed by the column labels and named by `label`; every value is
// missing when no row qualifies. FrameError "column '{}' not found" for a subset name that
// is no column.
Series frame_asof_row(const DataFrame& frame, const types::IndexLabel& label,
                      const std::optional<std::vector<std::string>>& subset);

}  // namespace qv::frame
