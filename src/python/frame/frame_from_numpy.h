// numpy arrays as frame columns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"

namespace qv::py {

namespace nb = nanobind;

// The columns of a two-dimensional bool, int64 or float64 array of native byte order, read
// in one piece through the buffer protocol (any strides); none for every other array.
// BufferError when the buffer's element type does not match its dtype.
std::optional<std::vector<columnar::Column>> numpy_block_to_columns(nb::handle array, std::uint64_t nrows,
                                                                     std::uint64_t ncols);

}  // namespace qv::py
