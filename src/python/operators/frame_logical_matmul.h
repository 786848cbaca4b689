// The `&`, `|`, `^` and `@` operator bodies of DataFrame.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "frame/binary/frame_logical.h"
#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// `&`, `|`, `^` (symmetric: the frame's labels and column order lead).
frame::DataFrame frame_logical_operator(const frame::DataFrame& frame, nb::handle other, frame::LogicalOp op);

// DataFrame.dot and frame @ other: a DataFrame for a frame or 2-D operand, a Series for a
// Series or 1-D one. Frames and Series pair self's columns with their rows by label; arrays
// and lists by position.
nb::object frame_dot_py(const frame::DataFrame& frame, nb::handle other);

// True when some position in [first, end) has no column or a column that is not Int64.
bool frame_has_non_int64_column(const frame::DataFrame& frame, std::uint64_t first, std::uint64_t end);

// True when obj.dtype.kind is "i" or "u"; an error reading it counts as false.
bool numpy_kind_is_integer(nb::handle dtype_owner);

}  // namespace qv::py
