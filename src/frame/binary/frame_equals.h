// Whole-frame equality: shape, column texts, row labels and values, missing equal to
// missing.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

// Columns are paired by position, so namesakes are each compared with their own
// counterpart. Values must be the same kind of scalar with equal payload (an Int64 1
// differs from a Float64 1.0); two missing values of any kind are equal.
bool frame_equals(const DataFrame& a, const DataFrame& b);
bool column_values_equal(const Column& a, const Column& b);

}  // namespace qv::frame
