// Reductions of frames without rows (or without columns): typed empty results.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

// None when not handled; Python errors are raised.
std::optional<frame::Series> reduce_empty_frame(const frame::DataFrame& frame, std::string_view op, int axis,
                                                bool numeric_only, std::uint64_t min_count);
std::optional<frame::Series> empty_object_row_result(const frame::DataFrame& frame, int axis, bool numeric_only);
frame::Series patch_empty_object_totals(const frame::DataFrame& frame, std::string_view op, bool numeric_only,
                                        std::uint64_t min_count, frame::Series result);

}  // namespace qv::py
