// The operands of `&`, `|` and `^`: one Python value classified for the element rule, an
// engine value read as a three-valued boolean, and the column-label plan of two frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/binary/frame_logical.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// One scalar operand of a logical operator.
struct LogicalScalarOperand {
  frame::LogicalOperand value;  // missing, bool, int, or other with its type label
  std::string type_name;        // the name of the operand's Python type
  bool truth = false;           // its Python truth value (false for NA, which is not asked)
  bool is_na = false;           // the NA singleton or an instance of its class
  bool is_int() const { return value.kind == frame::LogicalOperand::Kind::Int; }
  bool is_bool() const { return value.kind == frame::LogicalOperand::Kind::Bool; }
};

// The element rule's view of a Python value; the errors of reading its type name or its
// truth value are raised.
LogicalScalarOperand classify_logical_operand(nb::handle operand);

// True, false or missing (none); TypeError "Need to pass bool-like values" for values that
// are not boolean, 0, 1 or missing.
std::optional<bool> scalar_to_kleene_bool(const types::Scalar& value);

// numpy's dtype.kind of a column as the logical operators see it: "b", "i", "f", "m", "M" or
// "O" (an Int64 column with a missing row reads "f", a nullable boolean one "O").
char column_kind_char(const columnar::Column& column);

// How two frames' columns pair under a logical operator.
enum class LogicalColumnOrder : std::uint8_t { SelfOrder, Sorted };
// Equal lists pair by position (namesakes included); the same set without repeats pairs by
// name in sorted order; anything else is NotImplementedError "DataFrame {} with other column
// labels is not supported".
LogicalColumnOrder logical_column_plan(std::span<const std::string_view> left, frame::LogicalOp op,
                                       std::span<const std::string_view> right);

// IndexError "no operand for column position {}".
[[noreturn]] void raise_missing_operand(std::uint64_t position);

// NotImplementedError "DataFrame {symbol} with {what} is not supported".
[[noreturn]] void raise_logical_labels_refused(frame::LogicalOp op, std::string_view what);

}  // namespace qv::py
