// One Python value as a column of a given row count, for the methods that add columns
// (insert, assign, operators). A Series is taken by position, not aligned.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"

namespace qv::py {

namespace nb = nanobind;

// A Column of exactly `rows` values, or the Python exception; nothing else is touched.
columnar::Column py_value_to_frame_column(nb::handle value, std::uint64_t rows);

}  // namespace qv::py
