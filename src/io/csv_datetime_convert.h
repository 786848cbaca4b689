// The datetime conversion the CSV date steps fall back on: loose values to instants
// (no format, no day-first) and the datetime column built from them.
#pragma once

#include <optional>
#include <vector>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::io {

// One Datetime64 per value: missing values (Null, a NaN float, NaT) give NaT, instants stay,
// texts are read by frame::read_datetime_text without format or day-first (a text with a
// zone does not convert: the column has none). Any other value throws FrameError naming it
// and its position.
std::vector<types::Scalar> convert_scalars_to_datetimes(const std::vector<types::Scalar>& values);

// The Datetime64 column of the values under the same rule; none when a value does not
// convert.
std::optional<columnar::Column> datetime_column_from_scalars(const std::vector<types::Scalar>& values);

}  // namespace qv::io
