// Row selection by the time of day of datetime labels (at_time, between_time) and by
// an offset from the first or last label (first, last).
//
// A zoned index is read in its local wall time. Text labels take part when they hold a
// date and a time ("2024-01-02T09:30", "2024-01-02 09:30").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

inline constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;

// Nanoseconds since midnight of "HH:MM", "HH:MM:SS" or either with a trailing "AM"/"PM"
// (any letter case; hour 1..12 on the 12-hour clock, below 24 otherwise); none when
// the text is no time.
std::optional<std::int64_t> parse_time_of_day(std::string_view text);

// Nothing when some label is a datetime or a text that looks like one ("T", or both "-"
// and ":"); else CompatibilityRejected "{op}: index must be a DatetimeIndex".
void require_datetime_index(std::span<const types::IndexLabel> labels, std::string_view op);

struct TimeOfDayRange {
  std::int64_t start;
  std::int64_t end;  // earlier than start: the range runs across midnight
  types::IntervalClosed closed;
};
// Whether the label's time of day lies in the range; a label without one never does.
bool time_of_day_in_range(const types::IndexLabel& label, const TimeOfDayRange& range);

// Unparsable times: "{op}: Cannot convert arg {text} to a time".
Series series_at_time(const Series& series, std::string_view time);
DataFrame frame_at_time(const DataFrame& frame, std::string_view time);
Series series_between_time(const Series& series, std::string_view start, std::string_view end,
                           types::IntervalClosed closed);

// The leading rows before the first label moved forward by a fixed-length offset
// ("3D", "2h"), and the trailing rows after the last label moved back by one.
Series first_offset(const Series& series, std::string_view offset);
Series last_offset(const Series& series, std::string_view offset);

}  // namespace qv::frame
