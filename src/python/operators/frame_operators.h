// The arithmetic and unary operator bodies of DataFrame with any Python operand. Each takes
// the borrowed engine frame and gives a new engine value or raises the Python exception of
// the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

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

// frame op other, or other op frame when `reflected`; `name` names the operation in
// messages (a method name or an operator symbol). Never NotImplemented: unsupported
// operands raise.
frame::DataFrame frame_arith_operator(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected,
                                      std::string_view name);

// The flexible methods (add, rfloordiv ...) with their axis, level and fill_value.
frame::DataFrame frame_flex_arith(const frame::DataFrame& frame, std::string_view method, nb::handle other,
                                  nb::handle axis, nb::handle level, nb::handle fill_value, ArithOp op,
                                  bool reflected);

// Every column made a Series under the frame's row index, computed by the Series operator
// kernel of the operation with `other`, and its values taken as the result column.
frame::DataFrame frame_arith_column_step(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected);


// ---- operands ----

// A list-like operand shaped for a frame: a Series over the frame's column labels (1-D
// array, list or tuple of the column count), a DataFrame with the frame's labels (2-D array
// of the frame's shape), or monostate for anything else (left to the scalar route).
using FrameOperand = std::variant<std::monostate, frame::Series, frame::DataFrame>;
FrameOperand coerce_frame_operand(const frame::DataFrame& frame, nb::handle other);

// A Series or DataFrame operand moved onto one level of the frame's MultiIndex (axis 0 the
// rows, any other value the columns); none when there is nothing to do.
std::optional<nb::object> align_operand_to_level(const frame::DataFrame& frame, nb::handle other, int axis,
                                                 nb::handle level);

// ---- result finishing ----

// The numpy widths of the operands' columns given back to a frame-with-frame result.
frame::DataFrame restore_frame_column_widths(frame::DataFrame result, const frame::DataFrame& left,
                                             const frame::DataFrame& right, bool true_division);
// Columns whose inputs on both sides are boolean recast to int8 (modulo of two frames).
frame::DataFrame retype_bool_pair_columns(frame::DataFrame result, const frame::DataFrame& left,
                                          const frame::DataFrame& right);
// Columns that are boolean in `frame` recast by code: 0 int8, 1 int64, 2 unchanged.
frame::DataFrame retype_bool_columns(frame::DataFrame result, int code, const frame::DataFrame& frame);
// The left frame's row MultiIndex given back when the result kept its row labels flat.
frame::DataFrame restore_row_multiindex(frame::DataFrame result, const frame::DataFrame& left);

// ---- unary ----

// `~` and the other unary operators: the engine operation on native columns, Python's
// operator module (function `name`) on object columns.
using FrameUnaryKernel = frame::DataFrame (*)(const frame::DataFrame&);
frame::DataFrame frame_unary_operator(const frame::DataFrame& frame, std::string_view name, FrameUnaryKernel kernel);

}  // namespace qv::py
