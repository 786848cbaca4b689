// compare: the cells where two identically labelled frames differ, each side's value
// beside the other's.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Frames with equal row indexes and the same column names in the same order (namesakes
// pair by position). Two cells are equal under scalar_equal_values (any missing equals
// any missing, floats within a relative 1e-14). Equal cells are masked (Null NaN)
// unless `keep_equal`; rows and columns without a difference are dropped unless
// `keep_shape`. `align_axis` 1 puts the sides next to each other as columns
// "<name>_<self_name>", "<name>_<other_name>" under a two-level column hierarchy; 0
// stacks them as rows labelled "<row>/<self_name>", "<row>/<other_name>" with a
// two-level row hierarchy.
// CompatibilityRejected "compare requires DataFrames with identical index and columns",
// or "No axis named {} for object type DataFrame" for an axis above 1.
DataFrame frame_compare(const DataFrame& self, const DataFrame& other, std::string_view self_name,
                        std::string_view other_name, bool keep_shape, bool keep_equal, std::uint64_t align_axis);

}  // namespace qv::frame
