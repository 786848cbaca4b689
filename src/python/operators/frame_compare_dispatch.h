// DataFrame comparisons with any Python operand: the body of the comparison operators and
// of the flexible methods eq, ne, lt, le, gt and ge.
#pragma once

#include <nanobind/nanobind.h>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// Two frames under one operator (aligned on rows and columns by the engine); engine
// errors raised as Python exceptions.
frame::DataFrame frame_compare_frame_by_op(const frame::DataFrame& left, const frame::DataFrame& right,
                                           columnar::CompareOp op);

// self <op> other for the comparison operators: a Series is matched against the columns,
// a DataFrame compared by labels, a 2-D array of self's shape taken as a frame with
// self's labels, a 1-D array, list or tuple as one value per column, anything else as
// one scalar.
frame::DataFrame frame_compare_dispatch(const frame::DataFrame& self, nb::handle other, columnar::CompareOp op);

// The flexible methods: `axis` (absent: columns) places a Series operand, `level` spreads
// a Series or DataFrame operand over one level of self's labels. Invalid handles or None
// stand for absent arguments.
frame::DataFrame frame_flex_compare(const frame::DataFrame& self, nb::handle other, nb::handle axis, nb::handle level,
                                    columnar::CompareOp op);

}  // namespace qv::py
