// The union layout of DataFrame.describe for frames that mix numbers with datetimes or
// other columns: each kind described in its own way, all on one set of rows.
#pragma once

#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// A new DataFrame object: rows count, unique, top, freq (when other columns take part),
// the datetime rows (when datetimes do), then the numeric rows; NaN where a statistic does
// not apply. Datetime statistics come from the Series methods a user sees.
nb::object describe_mixed_columns(const frame::DataFrame& frame, const std::optional<std::vector<double>>& percentiles);

}  // namespace qv::py
