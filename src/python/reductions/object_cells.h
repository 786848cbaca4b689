// Column reductions over cells that are Python objects: each object column's total is
// the fold of its cells by their own operator, not the engine's numeric result.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

// `result` (the column reduction of `frame`, one value per column in column order) with the
// entry of every column of Python-object cells replaced by the fold of its cells under `op`
// (the name of the Python operator, "add" for sums); unchanged along rows, with
// numeric_only, without such columns and when the lengths differ. Python errors of the
// fold pass through.
frame::Series object_cell_totals(const frame::DataFrame& frame, frame::Series result, std::uint64_t axis,
                                 bool numeric_only, bool skipna, std::uint64_t min_count, std::string_view op);

}  // namespace qv::py
