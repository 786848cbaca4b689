// Numeric conversion of a Series and downcasting to narrower widths.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/series.h"

namespace qv::frame {

// How a value that is not a number is handled.
enum class NumericErrorMode : std::uint8_t { Raise = 0, Coerce = 1, Ignore = 2 };

// Every value as a number; keeps index and name. Throws FrameError (mode Raise) or
// the column builder's error.
Series series_to_numeric(const Series& series, NumericErrorMode mode);

// The values re-stored at the smallest width of the method ("integer", "signed",
// "unsigned", "float") that holds them all; a clone when none fits.
Series series_downcast(const Series& series, std::string_view downcast);

}  // namespace qv::frame
