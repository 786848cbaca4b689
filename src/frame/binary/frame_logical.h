// The element rule of `&`, `|` and `^` applied to whole columns: bools combine as
// bools, integers (a bool counting 0 or 1) bitwise, a missing value on either side
// gives a missing value, and any other pair is refused with the pair's type labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::Column;

enum class LogicalOp : std::uint8_t { And = 0, Or = 1, Xor = 2 };
// "&", "|", "^".
const char* logical_op_symbol(LogicalOp op);

// One value as the rule sees it.
struct LogicalOperand {
  enum class Kind : std::uint8_t { Missing = 0, Bool = 1, Int = 2, Other = 3 };
  Kind kind = Kind::Missing;
  bool bool_value = false;
  std::int64_t int_value = 0;
  std::string label;  // the type label of kind Other: "float", "str" or "object"
};

// The rule's view of an engine value: Null, NaN and NaT are missing; a Float64 is
// "float", a text "str", everything else "object".
LogicalOperand logical_operand_of(const types::Scalar& value);

// The numpy kind letter of a column: "b" for Bool without missing rows, "i" for Int64
// without missing rows, "f" for Int64 with missing rows, Float64 and Float64Nullable,
// "m" for Timedelta64, "M" for Datetime64, "O" for every other dtype.
char column_numpy_kind(const Column& column);

// A column result, or the TypeError text of the first pair the rule refuses:
// "unsupported operand type(s) for {symbol}: '{left}' and '{right}'".
struct LogicalColumnResult {
  std::optional<Column> column;
  std::string type_error;
};

// Every row of `column` with the one operand (the column on the left).
LogicalColumnResult column_logical_scalar(const Column& column, const LogicalOperand& operand, LogicalOp op);
// Row by row with `right` (equal lengths; a mismatch is a panic).
LogicalColumnResult column_logical_pair(const Column& left, const Column& right, LogicalOp op);

}  // namespace qv::frame
