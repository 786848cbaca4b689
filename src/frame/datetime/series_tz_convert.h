// Showing the instants of a Series in another time zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/model/series.h"

namespace qv::frame {

// The engine's reading of a zone text: "UTC" or "Z" (offset zero), a signed "+HH:MM" offset
// (hours 00-23, minutes 00-59), else an IANA name. Fixed offsets come back as "UTC" plus the
// offset, offset zero as "UTC" alone. Throws FrameError "timezone cannot be empty" or
// "invalid timezone offset '…'", and TzError (unknown zone) for a name the zone list lacks.
std::string read_zone_text(std::string_view text);

// The same instants under `zone` (read by read_zone_text); none removes the zone, leaving
// the values as UTC wall times. Index copy, same name. Values:
// - Datetime64 with a zone: the nanoseconds unchanged, only the recorded zone changes;
// - Datetime64 without a zone: FrameError (TypeError) "Cannot convert tz-naive timestamps,
//   use tz_localize to localize";
// - durations: every value missing;
// - any other dtype: text read as instants, instants kept, everything else missing.
Series series_tz_convert(const Series& series, const std::optional<std::string_view>& zone);

}  // namespace qv::frame
