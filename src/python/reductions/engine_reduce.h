// Guarded engine reductions of a frame by operation, along either axis, and the standard
// deviation, variance and standard error of a frame. All throw FrameError.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

frame::Series engine_reduce_max(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_min(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_median(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_sum(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_mean(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_prod(const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only);
frame::Series engine_reduce_skew(const frame::DataFrame& frame, int axis, bool numeric_only);
frame::Series engine_reduce_kurt(const frame::DataFrame& frame, int axis, bool numeric_only);
// `extra` is the ddof of std, var and sem; the other operations ignore it.
frame::Series reduce_by_op_name(const frame::DataFrame& frame, std::string_view op, int axis, bool skipna,
                                std::uint64_t extra);
frame::Series frame_std_var_sem(const frame::DataFrame& frame, std::string_view op, int axis, bool skipna,
                                std::uint64_t ddof, bool numeric_only);

}  // namespace qv::py
