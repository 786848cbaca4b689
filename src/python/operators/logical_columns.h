// `&`, `|` and `^` on whole columns: the dtype gate with the messages users see, the
// paths for one scalar operand and for per-row values, and the result column.
#pragma once

#include <span>

#include "columnar/storage/column.h"
#include "frame/binary/frame_logical.h"
#include "python/operators/logical_operands.h"

namespace qv::py {

// Every row of `column` with one scalar operand (the column on the left).
columnar::Column logical_op_column_scalar(const columnar::Column& column, const LogicalScalarOperand& operand,
                                          frame::LogicalOp op);

// Row k of `left` with row k of `right` (its numpy kind `right_kind`); over the shorter
// length where the two differ.
columnar::Column logical_op_column_values(const columnar::Column& left, const columnar::Column& right,
                                          char right_kind, frame::LogicalOp op);

// Two columns of one length combined as object values, a missing value on either side
// staying missing (Series of different labels after alignment).
columnar::Column logical_object_pair_op(const columnar::Column& left, const columnar::Column& right,
                                        frame::LogicalOp op);

}  // namespace qv::py
