// Casts to the narrow numeric widths (int8 … uint64, float32).
//
// Narrow values are held as Int64 / Float64 (or their nullable forms) and tagged with
// the width; the cast converts to the carrier dtype, brings every value into the width's
// range (integers wrap, floats round through single precision) and sets the tag.
#pragma once

#include <optional>

#include "columnar/storage/column.h"

namespace qv::columnar {

// Throws UnsupportedCast for date-like sources, IntCastingNaN for missing or infinite
// values into a non-nullable integer width, UInt64OutOfRange for negative uint64 values,
// and the cast's own errors unchanged.
Column column_cast_narrow(const Column& column, NarrowWidth width, bool nullable);

// The column's float values rounded to single precision; none when it holds no typed
// float values.
std::optional<Column> column_round_to_f32(const Column& column);

}  // namespace qv::columnar
