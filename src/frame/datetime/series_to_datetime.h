// Conversion of a Series to datetime64 values: texts, numbers in a unit, and values that
// already are instants.
#pragma once

#include <optional>
#include <string>

#include "frame/model/series.h"

namespace qv::frame {

struct DatetimeConvertOptions {
  std::optional<std::string> format;  // strptime-style; none: the text form is inferred
  bool dayfirst = false;              // read only without a format
  std::optional<std::string> unit;    // numbers count this unit from the epoch ("ns" when none)
  bool coerce = false;                // a value that does not convert becomes NaT
  bool utc = false;                   // every instant in UTC; the result's zone is UTC
};

// A Datetime64 Series of the same length, index and name. A value that does not convert
// throws FrameError naming it and its position (unless `coerce`). Texts are read by
// read_datetime_text (datetime_text.h); texts that all carry one zone give a column in that
// zone, and texts of different zones need `utc`. A format with an unknown directive and a
// unit outside D, s, ms, us, ns throw whatever the values.
Series series_to_datetime(const Series& series, const DatetimeConvertOptions& options);

}  // namespace qv::frame
