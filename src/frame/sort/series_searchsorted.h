// Insertion positions of values in a Series' values (taken as sorted ascending).
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/series.h"
#include "index/index.h"
#include "types/scalar.h"

namespace qv::frame {

// The values as labels (missing values as missing labels), for repeated searches.
index::Index series_values_as_labels(const Series& series);
// The insertion position of the needle on side "left" or "right"; IndexEngineError for
// another side text or a missing needle.
std::uint64_t series_searchsorted_scalar(const Series& series, const types::Scalar& needle, std::string_view side);

}  // namespace qv::frame
