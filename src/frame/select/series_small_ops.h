// Small Series operations that cut rows by label bounds.
#pragma once

#include <optional>

#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The rows whose labels lie between the bounds (both included, absent = open) of a
// sorted index, as slices of the index and the values. The bound errors of truncate:
// "Truncate: {after} must be after {before}", "truncate requires a sorted index".
Series series_truncate(const Series& series, const std::optional<types::IndexLabel>& before,
                       const std::optional<types::IndexLabel>& after);

}  // namespace qv::frame
