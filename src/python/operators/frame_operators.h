// The arithmetic and unary operator bodies of DataFrame with any Python operand. Each takes the borrowed engine frame
// and gives a new engine value or raises the Python exception of the failure.
//
// Operands whose labels differ from the frame's (rows or columns) need alignment, which
// is refused here with NotImplementedError rather than computed by position.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/arith/arith_elements.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;
using columnar::ArithOp;

// Integer power by an integer scalar: a negative exponent raises ValueError "Integers to
// negative integer powers are not allowed."; otherwise whether the general power path is
// needed (not for squaring).
bool check_int_exponent(std::int64_t exponent);

// frame op other, or other op frame when `reflected`; `symbol` names the operator in
// messages ("+", "-", ...). Never NotImplemented: unsupported operands raise.
frame::DataFrame frame_arith_operator(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected,
                                      std::string_view symbol);

// The flexible methods (add, rfloordiv ...): axis, level and fill_value are refused when
// given, as they need alignment and filling.
frame::DataFrame frame_flex_arith(const frame::DataFrame& frame, std::string_view method, nb::handle other,
                                  nb::handle axis, nb::handle level, nb::handle fill_value, ArithOp op,
                                  bool reflected);

// Every column made a Series under the frame's row index, computed by the Series body of
// the operation with `other`, and its values taken as the result column.
frame::DataFrame frame_arith_column_step(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected);

// The Series operator body of an operation code: series op other (other op series when
// reflected) for a number, a text, a datetime-like value or a 0-d array.
frame::Series series_operator_by_code(const frame::Series& series, nb::handle other, ArithOp op, bool reflected);

// `~` and the other unary operators: the engine operation applied to the frame.
using FrameUnaryKernel = frame::DataFrame (*)(const frame::DataFrame&);
frame::DataFrame frame_unary_operator(const frame::DataFrame& frame, std::string_view name, FrameUnaryKernel kernel);

}  // namespace qv::py
