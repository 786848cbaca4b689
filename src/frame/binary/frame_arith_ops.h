// Arithmetic of two frames under one operator: rows aligned by label, columns matched
// by label text, every matched pair combined row by row.
//
// Three routes, tried in order:
//   1. same column labels and equal row indexes: columns combined position by position;
//   2. same column labels, every column Null / Int64 / Float64, no row MultiIndex: rows
//      aligned by align_for_binary_op and each pair read through the position lists;
//   3. anything else: align_frame_rows with an outer join, then the column rules.
// Int64 pairs without missing values keep integer arithmetic where the operator has an
// integer kernel (not div, not pow); other numeric pairs give Float64 whose missing
// rows are exactly its NaN rows; pairs with another dtype follow the Series rules.
// Repeated column labels pair by position when both frames list the same labels;
// otherwise they cannot be aligned ("cannot reindex on an axis with duplicate labels").
#pragma once

#include "columnar/arith/arith_elements.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

using columnar::ArithOp;

// left op right; a reflected operator passes the frames swapped.
DataFrame frame_arith(const DataFrame& left, const DataFrame& right, ArithOp op);

DataFrame frame_add(const DataFrame& left, const DataFrame& right);
DataFrame frame_sub(const DataFrame& left, const DataFrame& right);
DataFrame frame_mul(const DataFrame& left, const DataFrame& right);
DataFrame frame_div(const DataFrame& left, const DataFrame& right);
DataFrame frame_mod(const DataFrame& left, const DataFrame& right);
// Refuses a Bool column in both frames ("operator 'pow' not implemented for bool
// dtypes"); a Bool column in one frame is taken as Float64.
DataFrame frame_pow(const DataFrame& left, const DataFrame& right);
DataFrame frame_floordiv(const DataFrame& left, const DataFrame& right);

}  // namespace qv::frame
