// Frames whose columns the engine cannot reduce as one (datetime, timedelta, float32 or
// all-NaN columns) reduce column by column through the Series methods.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// None when not handled; Python errors are raised.
std::optional<frame::Series> reduce_columns_via_series(const frame::DataFrame& frame, std::string_view op, int axis,
                                                       bool numeric_only, nb::handle kwargs);

}  // namespace qv::py
