// The fourteen arithmetic kernels of Series with any Python operand (self op other and
// other op self), their shared steps and the dtype a result gives back to numpy.
#pragma once

#include <exception>
#include <optional>
#include <variant>

#include <nanobind/nanobind.h>

#include "columnar/arith/arith_elements.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// self op other (other op self when `reflected`); a new Series or a raised Python error.
frame::Series series_op_kernel_dispatch(const frame::Series& self, nb::handle other, columnar::ArithOp op,
                                        bool reflected);

// One member per operator and form; instantiated for the seven operators in both forms.
template <columnar::ArithOp Op, bool Reflected>
frame::Series series_op_kernel(const frame::Series& self, nb::handle other);

// A plain Python int or float against Float64 / Int64 values straight on the column; none
// when the operand or the column kernel declines (the general path then computes it).
std::optional<frame::Series> series_scalar_fast_path(const frame::Series& self, nb::handle other,
                                                     columnar::ArithOp op, bool reflected);

// What the engine gave: a Series, or the engine error it threw (a qv::Error).
using EngineOutcome = std::variant<frame::Series, std::exception_ptr>;

// The engine outcome as the kernel's result: engine errors raised as Python errors, the
// string flag kept, and the narrow numpy width that self and `other` promote to given back.
// OverflowError "Python integer {} out of bounds for {}" for an int the narrow dtype of
// self cannot hold, before any engine error.
frame::Series finish_arith_result(EngineOutcome result, const frame::Series& self, nb::handle other,
                                  bool true_division);

}  // namespace qv::py
