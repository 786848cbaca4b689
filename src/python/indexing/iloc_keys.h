// Position keys shared by the positional indexers: callables, slices against a length,
// integers and lists of positions, and the engine selections they lead to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A callable key (never a class) called with the owner; a tuple's callable elements
// replaced the same way; any other key itself. A callable's exception propagates.
nb::object resolve_callable_key(nb::handle owner, nb::handle key);

// Python's own reading of a slice over `length` items (capped at the largest signed
// 64-bit value); ValueError "slice step cannot be zero" propagates.
struct SliceBounds {
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::int64_t step = 1;
  std::uint64_t count = 0;
};
SliceBounds slice_indices(nb::handle slice, std::uint64_t length);
// Every position a slice selects, in its order.
std::vector<std::uint64_t> slice_positions(const SliceBounds& bounds);

// IndexError with the error's display text, whatever its category (the ValueError twin is
// frame_error_as_value_error).
nb::python_error frame_error_as_index_error(const qv::Error& e);

// The key as a signed 64-bit integer through __index__ (bools and numpy integers count);
// none for anything else, an integer outside 64 bits included. Never raises.
std::optional<std::int64_t> int_key(nb::handle key);
// Positions: a native 1-D numpy int64/int32 array read from its buffer, or any other
// non-string sequence of integers that is not a boolean mask. None otherwise; never raises.
std::optional<std::vector<std::int64_t>> position_list_key(nb::handle key);

// Rows of a Series at positions (negative ones from the end, repeats kept); the index
// frequency survives evenly spaced positions. "iloc position {} out of bounds for length {}".
frame::Series series_iloc_positions(const frame::Series& series, std::span<const std::int64_t> positions);
// Rows of a frame at positions (every column kept), the same rule and message.
frame::DataFrame frame_iloc_columns(const frame::DataFrame& frame, std::span<const std::int64_t> positions);
// The rows where the mask is set; "boolean index has wrong length: {} instead of {}".
frame::DataFrame frame_filter_mask(const frame::DataFrame& frame, std::span<const std::uint8_t> mask);

// A cell read from column c (negative from the end) as the Python value of that column.
nb::object cell_to_py_at_column(const frame::DataFrame& frame, std::int64_t c, const types::Scalar& value);

}  // namespace qv::py
