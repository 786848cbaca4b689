// Elementwise comparison of a DataFrame with a scalar, with a Series (one value per
// column or one value per row) and with another DataFrame, into a new frame of boolean
// columns.
//
// Columns with the same labels in the same order pair by position, so repeated labels
// each meet their own counterpart; where labels have to be aligned, a repeated label is
// refused ("cannot reindex on an axis with duplicate labels").
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::CompareOp;

// Keeps the frame's row index, column labels and MultiIndex records. An Int64 column
// compares exactly with any number (no rounding above 2^53).
DataFrame frame_compare_scalar(const DataFrame& frame, const types::Scalar& value, CompareOp op);
// Axis 0 pairs the Series' labels with the rows, axis 1 with the column names.
DataFrame frame_compare_series(const DataFrame& frame, const Series& series, CompareOp op, int axis);
// Same rows and columns compare in place (column-parallel for large frames); otherwise
// both frames are aligned on their joint rows and the union of the column names.
DataFrame frame_compare_frame(const DataFrame& left, const DataFrame& right, CompareOp op);

DataFrame frame_eq(const DataFrame& left, const DataFrame& right);
DataFrame frame_ne(const DataFrame& left, const DataFrame& right);
DataFrame frame_lt(const DataFrame& left, const DataFrame& right);
DataFrame frame_le(const DataFrame& left, const DataFrame& right);
DataFrame frame_gt(const DataFrame& left, const DataFrame& right);
DataFrame frame_ge(const DataFrame& left, const DataFrame& right);

}  // namespace qv::frame
