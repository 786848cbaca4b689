// Bringing a Series result back to the dtype of its input: the nullable dtypes and the
// time zone that an engine result may not carry.
#pragma once

#include <optional>
#include <string>

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

// The result cast to the input's dtype when that is boolean, Int64 or Float64 (the
// nullable forms) and the result's dtype differs; else the result unchanged. A failed
// cast is raised as a Python exception.
frame::Series restore_nullable_dtype(const columnar::Column& input_values, frame::Series result);

// The result's zone-less datetimes rebuilt in `zone` (the same instants), keeping name
// and index; unchanged when no zone is given or the values are not zone-less datetimes.
// Raises the column construction's error as a Python exception.
frame::Series series_apply_zone(frame::Series result, const std::optional<std::string>& zone);

}  // namespace qv::py
