// The method-body families that define_frame_method_bodies adds besides its own.
#pragma once

#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_time_axis(FrameClass& cls);  // to_period, to_timestamp, tz_convert, tz_localize, between_time
void define_frame_transform(FrameClass& cls);  // transform, combine_first, expanding, pct_change, interpolate, ...
void define_frame_groupby(FrameClass& cls);  // groupby

}  // namespace qv::py
