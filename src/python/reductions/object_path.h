// Series whose values must go through Python objects rather than the engine's typed paths.
#pragma once

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

// A Null or Utf8 column without the string flag.
bool is_object_column(const columnar::Column& column);
// Values holding a non-text, non-missing cell, or a plain object column with a missing row.
bool needs_object_path(const frame::Series& series);

}  // namespace qv::py
