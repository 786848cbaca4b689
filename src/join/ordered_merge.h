// Ordered merge: an outer merge in key order whose gaps can be forward-filled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::join {

// Sorted outer merge of the two frames on `on` (both sides). With fill method "ffill"
// the result is forward-filled and every Bool or Int64 input column that the merge
// widened and the fill left without gaps gets its own dtype back. Any other fill text
// is refused, after the merge itself succeeded. The inputs are not changed.
frame::DataFrame merge_ordered_frames(const frame::DataFrame& left, const frame::DataFrame& right,
                                      const std::vector<std::string>& on,
                                      const std::optional<std::string>& fill_method);

}  // namespace qv::join
