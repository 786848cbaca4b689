// Row or column labels with a text put before (prefix) or after (suffix) each label's text.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// axis 0: the row labels (every level of a row MultiIndex); axis 1: the column labels
// (every level of a column MultiIndex). Another axis is CompatibilityRejected
// "axis must be 0 or 1, got {}". Labels that collide once affixed are refused ("rename:
// duplicate labels are present") while the frame refuses duplicate labels.
DataFrame frame_add_prefix(const DataFrame& frame, std::string_view prefix, std::int64_t axis);
DataFrame frame_add_suffix(const DataFrame& frame, std::string_view suffix, std::int64_t axis);

// The column-axis forms of the two above.
DataFrame frame_prefix_columns(const DataFrame& frame, std::string_view prefix);
DataFrame frame_suffix_columns(const DataFrame& frame, std::string_view suffix);

}  // namespace qv::frame
