// Sample skewness and excess kurtosis of every row of a frame (axis 1).
#pragma once

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Unnamed Float64 Series over the frame's row index: bias-corrected skewness (missing
// below 3 numbers) and excess kurtosis (missing below 4); a constant row gives 0.
Series frame_row_skew(const DataFrame& frame);
Series frame_row_kurt(const DataFrame& frame);

}  // namespace qv::frame
