// Arithmetic of two frames with a fill value: where exactly one operand of a cell is
// missing (no such row or column on that side, a missing value, NaN or NaT), the fill
// value stands in for it; a cell missing on both sides stays missing.
//
// Frames with the same Null / Int64 / Float64 columns in the same order read each
// pair through the row alignment (Int64 pairs without missing values keep integer
// arithmetic when the row indexes are equal); other frames are aligned on rows and
// columns first, and any column pair with another dtype is refused with
// CompatibilityRejected "DataFrame arithmetic with fill_value over the non-numeric
// column '{}' is not implemented". The left frame supplies the column metadata, so a
// reflected method passes the frames swapped. There is no power with a fill value.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

DataFrame frame_add_fill(const DataFrame& left, const DataFrame& right, double fill_value);
DataFrame frame_sub_fill(const DataFrame& left, const DataFrame& right, double fill_value);
DataFrame frame_mul_fill(const DataFrame& left, const DataFrame& right, double fill_value);
DataFrame frame_div_fill(const DataFrame& left, const DataFrame& right, double fill_value);
DataFrame frame_mod_fill(const DataFrame& left, const DataFrame& right, double fill_value);
DataFrame frame_floordiv_fill(const DataFrame& left, const DataFrame& right, double fill_value);

}  // namespace qv::frame
