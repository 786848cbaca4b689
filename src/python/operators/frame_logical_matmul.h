// The `&`, `|`, `^` and `@` operator bodies of DataFrame.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/binary/frame_logical.h"
#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// `&`, `|`, `^` (symmetric: the frame's labels and column order lead).
frame::DataFrame frame_logical_operator(const frame::DataFrame& frame, nb::handle other, frame::LogicalOp op);

// frame @ other: a DataFrame for a frame or 2-D operand, a Series for a Series or 1-D one.
nb::object frame_matmul(const frame::DataFrame& frame, nb::handle other);

}  // namespace qv::py
