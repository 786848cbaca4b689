// Elementwise comparison of a Series with another Series (rows matched by label) or
// with one scalar, into a new boolean Series. Categorical operands follow the rules of
// categorical_compare.h; plain columns go to the column comparison kernels.
#pragma once

#include "columnar/compare/scalar_compare.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::CompareOp;

// Equal indexes pair rows by position; other indexes are aligned first, a label found
// on one side only comparing as a missing value.
Series series_compare_series(const Series& left, const Series& right, CompareOp op);

Series series_eq(const Series& left, const Series& right);
Series series_ne(const Series& left, const Series& right);
Series series_lt(const Series& left, const Series& right);
Series series_le(const Series& left, const Series& right);
Series series_gt(const Series& left, const Series& right);
Series series_ge(const Series& left, const Series& right);

// Every row against the scalar, the scalar on the right.
Series series_compare_op(const Series& series, const types::Scalar& value, CompareOp op);

}  // namespace qv::frame
