#include "frame/select/frame_asof_row.h"

#include "frame/select/row_ranges.h"

namespace qv::frame {

Series frame_asof_row(const DataFrame& frame, const types::IndexLabel& label,
                      const std::optional<std::vector<std::string>>& subset) {
  return frame_asof(frame, label, subset);
}

}  // namespace qv::frame
