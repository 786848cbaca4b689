// The work of DataFrameGroupBy.skew, shared by its body and the statistic methods file.
#pragma once

#include "frame/model/data_frame.h"
#include "python/module/class_values.h"

namespace qv::py {

// Unused categories refused; numeric_only narrowing; finished as a grouped result.
frame::DataFrame grouped_skew(const PyDataFrameGroupBy& s, bool skipna, bool numeric_only);

}  // namespace qv::py
