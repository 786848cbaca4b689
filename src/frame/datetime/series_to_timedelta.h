// Conversion of a Series to timedelta64 values: duration texts, numbers in a unit, and values
// that already are durations.
#pragma once

#include <optional>
#include <string>

#include "frame/model/series.h"

namespace qv::frame {

struct TimedeltaConvertOptions {
  std::optional<std::string> unit;  // numbers count this unit ("ns" when none)
  bool coerce = false;              // a value that does not convert becomes NaT
};

// A Timedelta64 Series of the same length, index and name. Texts are read by the duration
// text reader ("1 days 02:00:00", "2h", "P1DT2H", "NaT"). A value that does not convert
// throws (TimedeltaError for a text, FrameError otherwise) unless `coerce`; a unit outside
// D, h, m, s, ms, us, ns throws whatever the values.
Series series_to_timedelta(const Series& series, const TimedeltaConvertOptions& options);

}  // namespace qv::frame
