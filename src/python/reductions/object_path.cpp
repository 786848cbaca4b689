#include "python/reductions/object_path.h"

#include "columnar/storage/column_views.h"

namespace qv::py {

using types::DTypeKind;

bool is_object_column(const columnar::Column& column) {
  const auto& d = column.dtype();
  return (d.is(DTypeKind::Null) || d.is(DTypeKind::Utf8)) && !column.utf8_flag();
}

bool needs_object_path(const frame::Series& series) {
  const auto& values = series.values;
  if (!values.dtype().is(DTypeKind::Utf8)) return false;
  if (columnar::column_utf8_has_non_text(values)) return true;
  return !values.utf8_flag() && columnar::column_has_nulls(values);
}

}  // namespace qv::py
