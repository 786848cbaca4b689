// DataFrame.to_sql and Series.to_sql: a table written through a DB-API connection.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Bind and check the to_sql arguments, then write; returns the row count as an int.
nb::object frame_to_sql(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs);
nb::object series_to_sql(const frame::Series& series, nb::handle args, nb::handle kwargs);

}  // namespace qv::py
