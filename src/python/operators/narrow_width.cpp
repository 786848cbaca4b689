#include "python/operators/narrow_width.h"

#include <utility>

#include "columnar/storage/column.h"
#include "frame/elementwise/series_astype_width.h"
#include "python/errors/py_errors.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::py {

frame::Series restore_narrow_width(frame::Series series, std::optional<types::NarrowWidth> width) {
  using types::DTypeKind;
  if (!width) return series;
  const columnar::Column& values = series.values;
  const types::DType& dtype = values.dtype();
  if (values.narrow_width() == width) return series;
  bool nullable = false;
  if (*width == types::NarrowWidth::Float32) {
    if (!dtype.is(DTypeKind::Float64) && !dtype.is(DTypeKind::Float64Nullable)) return series;
    nullable = dtype.is(DTypeKind::Float64Nullable);
  } else {
    if (!dtype.is(DTypeKind::Int64) && !dtype.is(DTypeKind::Int64Nullable)) return series;
    nullable = dtype.is(DTypeKind::Int64Nullable);
    // A plain integer width has no missing value to hold them.
    if (!nullable && columnar::column_has_nulls(values)) return series;
  }
  try {
    return frame::series_astype_width(series, *width, nullable);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
