// The flexible operator methods of Series (add, radd, ..., eq, ..., ge): the operand is
// spread over a level, filled and aligned here; the operator's own kernel computes.
#pragma once

#include <cstdint>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/arith/arith_elements.h"
#include "columnar/compare/scalar_compare.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The kernel a flexible method ends in: an arithmetic operation (either direction) or a
// comparison.
struct SeriesFlexKernel {
  bool compare = false;
  columnar::ArithOp arith = columnar::ArithOp::add;
  bool reflected = false;
  columnar::CompareOp cmp = columnar::CompareOp::Eq;
};

// self <op> operand through the kernel that serves the Python operator.
frame::Series run_series_flex_kernel(const SeriesFlexKernel& kernel, const frame::Series& self,
                                     nb::handle operand);

// self <op> other with `level`, `fill_value` and `axis` (invalid handles or None: not given).
// The index of the result is the index of `self` when the operand's labels are the same,
// the outer union of both indexes otherwise.
frame::Series series_flex_op(const frame::Series& self, nb::handle other, nb::handle level, nb::handle fill_value,
                             nb::handle axis, const SeriesFlexKernel& kernel);

}  // namespace qv::py
