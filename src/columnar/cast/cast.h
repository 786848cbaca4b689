// Casting a column to another dtype.
//
// The meaning of a cast is fixed value by value by scalar_into_dtype; the column level
// adds copies, fast paths over typed buffers (no Scalar per row) and the parallel
// float-to-text path. A fast path never fails: when a row does not fit it, the work is
// dropped and the value-by-value cast decides, so errors always name the first bad value.
#pragma once

#include "columnar/storage/column.h"
#include "types/dtype.h"

namespace qv::columnar {

// The column as `target`. Throws the TypesError of the first value that cannot be cast
// (or column_new's error). The result has its utf8 flag clear and no narrow width.
Column column_astype(const Column& column, types::DType target);

}  // namespace qv::columnar
