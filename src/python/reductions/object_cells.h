// Column reductions over cells that are Python objects: each object column's total is
// the fold of its cells by their own operator, not the engine's numeric result.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

// `result` with the entry of every object column replaced by the fold of its cells under
// `op` ("sum", "prod", "min", "max"); unchanged along rows (axis 1), with numeric_only and
// for other ops. Python errors of the fold pass through.
frame::Series object_cells_reduce(const frame::DataFrame& frame, frame::Series result, std::int64_t axis,
                                  bool numeric_only, bool skipna, std::int64_t min_count, std::string_view op);

// `result` with the entry of every column of Python-object cells replaced by the fold of its
// cells under `op` (the Python operator's name, "add" for sums); unchanged along rows and
// with numeric_only. Python errors of the fold pass through.
frame::Series object_cell_totals(const frame::DataFrame& frame, frame::Series result, std::int64_t axis,
                                 bool numeric_only, bool skipna, std::uint64_t min_count, std::string_view op);

}  // namespace qv::py
