// Moving cells between the column axis and the row axis: every cell of a frame in row-major
// order, and the row levels of a row MultiIndex (or the one level of a flat index) spread
// over new columns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// One column holding the cell of row r and column c at r * columns + c (missing cells stay
// missing), over a range index. A frame without columns gives a frame without columns.
DataFrame frame_stack_cells(const DataFrame& frame);

// Each column unstacked by the row levels at `levels` (the rest stay on the rows); the
// results side by side under the column labels (column label, moved labels...), the column
// levels named after the column axis and the moved levels. Holes take `fill` when given.
// Rows and moved tuples come out sorted. Refuses (CompatibilityRejected) a frame without
// columns, a flat row index, repeated (row, column) pairs and a request that leaves no level
// on one of the two axes.
DataFrame unstack_levels(const DataFrame& frame, std::vector<std::size_t> levels, std::optional<types::Scalar> fill);

// The flat-index unstack: a Series-like frame of one column turned into one row whose columns
// are the row labels. Refuses a frame without exactly one column.
DataFrame frame_unstack_flat(const DataFrame& frame);

}  // namespace qv::frame
