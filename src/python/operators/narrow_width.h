// The numpy width (int8 ... uint64, float32) a Series result gives back after the engine
// computed it in 64 bits.
#pragma once

#include <optional>

#include "frame/model/series.h"
#include "types/scalar_parse.h"

namespace qv::py {

// The Series cast to `width` when the width belongs to its values' dtype (integer widths to
// Int64 / Int64Nullable, float32 to Float64 / Float64Nullable) and they do not carry it yet;
// otherwise unchanged. Plain Int64 values with a missing row stay as they are. A value the
// width cannot hold raises the cast's error.
frame::Series restore_narrow_width(frame::Series series, std::optional<types::NarrowWidth> width);

}  // namespace qv::py
