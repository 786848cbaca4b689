// Arithmetic of a frame with one scalar, and of two frames with the same labels.
//
// Columns are computed one by one through the column kernels (typed spans, integer
// arithmetic kept where it is exact) and spread over workers once the frame is large.
// Frames with different labels need the alignment of rows and columns, which these
// entries leave to their caller.
#pragma once

#include <optional>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;

// `scalar` repeated n times: NaN gives an all-missing Float64 column, a Bool, Int64 or
// Float64 a column of that dtype, any other value n copies with the dtype inferred.
Column scalar_to_column(const types::Scalar& scalar, std::uint64_t n);

// One column combined with one scalar (the scalar on the left when `reflected`).
Column column_with_scalar_arith(const Column& column, const types::Scalar& scalar, ArithOp op, bool reflected);

// Every column combined with the scalar; labels and metadata of the frame kept.
DataFrame frame_scalar_arith(const DataFrame& frame, const types::Scalar& scalar, ArithOp op, bool reflected);

// Column i combined with scalars[i] (one per column, as a Series along the columns).
DataFrame frame_columnwise_scalar_arith(const DataFrame& frame, std::span<const types::Scalar> scalars, ArithOp op,
                                        bool reflected);

// Whether the two frames have the same column texts in the same order and equal row
// indexes, so that they combine position by position.
bool frames_share_labels(const DataFrame& left, const DataFrame& right);

// left op right for frames that share their labels (frames_share_labels), column by
// column; the left frame's labels and metadata are kept. Power refuses a Bool column on
// both sides ("operator 'pow' not implemented for bool dtypes").
DataFrame frame_arith_same_labels(const DataFrame& left, const DataFrame& right, ArithOp op);

// Whether some column has dtype Bool or BoolNullable.
bool frame_has_bool_column(const DataFrame& frame);
// Whether some column is Int64 without a missing row (the exact integer route).
bool frame_has_dense_int_column(const DataFrame& frame);

}  // namespace qv::frame
