// The six comparison kernels of Series with any Python operand.
#pragma once

#include <nanobind/nanobind.h>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// self <op> other as a boolean Series, or a raised Python error.
frame::Series series_compare_kernel(const frame::Series& self, nb::handle other, columnar::CompareOp op);

}  // namespace qv::py
