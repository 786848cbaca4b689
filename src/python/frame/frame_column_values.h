// One Python value as a column of a given row count, for the methods that add columns
// (insert, assign, operators). A Series is taken by position, not aligned.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"

namespace qv::py {

namespace nb = nanobind;

// A Column of exactly `rows` values, or the Python exception; nothing else is touched.
columnar::Column py_value_to_frame_column(nb::handle value, std::uint64_t rows);

// A list of exact floats, or of exact ints that fit 64 bits, read straight into a column:
// the column the item-by-item route builds, without a scalar per item. None for any other
// list (and an empty one). Never raises.
std::optional<columnar::Column> plain_number_list_column(nb::handle list);

}  // namespace qv::py
