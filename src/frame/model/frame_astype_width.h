// Casting every column of a frame to one narrow numpy width (int8 … uint64, float32).
#pragma once

#include "frame/model/data_frame.h"
#include "types/scalar_parse.h"

namespace qv::frame {

// Each column cast with its width recorded; the cast's error when a value does not fit.
DataFrame frame_astype_width_all(const DataFrame& frame, types::NarrowWidth width, bool nullable);

}  // namespace qv::frame
