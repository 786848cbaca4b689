// Row reductions of bool and number mixes, and the rules skipna=False and min_count apply to
// a reduction's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

// Row results of "sum", "min", "max", "mean" or "prod"; none when not handled. Python errors
// are raised.
std::optional<frame::Series> rows_bool_mix_reduce(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                  bool skipna, std::uint64_t min_count, std::string_view op);
// TypeError when the median of a bool/number mix along rows is refused.
void rows_bool_mix_median_check(const frame::DataFrame& frame, int axis, bool numeric_only);
// The non-missing counts the rules compare with (throws FrameError).
frame::Series reduction_counts(const frame::DataFrame& frame, int axis, bool numeric_only);
frame::Series apply_skipna_rule(const frame::DataFrame& frame, frame::Series result, int axis, bool numeric_only,
                                bool skipna);
frame::Series apply_min_count_rule(const frame::DataFrame& frame, frame::Series result, int axis, bool numeric_only,
                                   std::uint64_t min_count);

}  // namespace qv::py
