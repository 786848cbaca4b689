// The fourteen arithmetic kernels of Series with any Python operand (self op other and
// other op self), their shared steps and the dtype a result gives back to numpy.
#pragma once

#include <nanobind/nanobind.h>

#include "columnar/arith/arith_elements.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// self op other (other op self when `reflected`); a new Series or a raised Python error.
frame::Series series_op_kernel_dispatch(const frame::Series& self, nb::handle other, columnar::ArithOp op,
                                        bool reflected);

}  // namespace qv::py
