// One condition or replacement of Series.case_when as an engine Series over the calling
// Series' rows.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A callable is first called with a new Series holding a copy of `target`, and its result
// taken instead. A Series gives a copy of itself (own index and name, no alignment); a
// tuple or a value without __iter__ (str and bytes included) is one scalar repeated per row;
// anything else is iterated. The last two take a copy of target's index and its name; a
// length other than target's is the Series construction's length error.
frame::Series case_when_operand(const frame::Series& target, nb::handle operand);

}  // namespace qv::py
