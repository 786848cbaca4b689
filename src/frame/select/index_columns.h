// Column values as row labels: the index set_index builds from a column.
#pragma once

#include "frame/model/data_frame.h"

namespace qv::frame {

// One label per row: Int64 values without missing rows as typed labels, Float64 values
// with -0.0 as 0.0, datetimes (their zone kept) and durations by nanoseconds, every other
// value through its label form; a categorical column's categories and ordered flag go along.
Index index_from_column(const Column& column);

}  // namespace qv::frame
