// Casting a Series to a narrow numpy width (int8 … uint64, float32), plain or nullable.
#pragma once

#include "frame/model/series.h"
#include "types/scalar_parse.h"

namespace qv::frame {

// Index and name kept; a categorical Series casts its categories and keeps its codes. The
// cast's error (a value the width cannot hold) is thrown unchanged.
Series series_astype_width(const Series& series, types::NarrowWidth width, bool nullable);

}  // namespace qv::frame
