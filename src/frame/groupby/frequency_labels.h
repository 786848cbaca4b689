// Readers of datetime-like labels used by frequency binning: the calendar date, the
// instant and the month of a label, the last-day text of a month, and the count and
// unit of a frequency rule. None of them throws: a label they cannot read has no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/calendar.h"
#include "types/index_label.h"

namespace qv::frame {

// Years a calendar date may have; days outside them are not dates.
inline constexpr std::int64_t kMinDateYear = -262144;
inline constexpr std::int64_t kMaxDateYear = 262143;

// The calendar date of a label: a text cut at its first "T" and then its first blank
// and read as year-month-day; the day holding a Datetime64 instant; the first day of a
// Period. Every other kind, and NaT, has none.
std::optional<types::CivilDate> label_to_date(const types::IndexLabel& label);

// The instant of a label in nanoseconds since the epoch. A text reads as
// "Y-m-dTH:M:S[.f]" or "Y-m-d H:M:S[.f]", else as the date before its first "T" and
// first blank (midnight); a Datetime64 gives its value; a Period its first instant.
// Every other kind, NaT and instants outside the 64-bit range have none.
std::optional<std::int64_t> label_to_timestamp_ns(const types::IndexLabel& label);

// "YYYY-MM-DD" of the last day of month year * 12 + month - 1; none when the year
// does not fit in 32 bits.
std::optional<std::string> month_end_label_text(std::int64_t month_ordinal);

// A Datetime64 label when the text reads as an instant (label_to_timestamp_ns), else a
// Utf8 label of the text.
types::IndexLabel parse_datetime_text_ns(std::string_view text);

// "5min" -> (5, "min"), "D" -> (1, "D"). The rule is trimmed; a sign is no part of the
// count. None when the unit is empty, the count is 0 or does not fit in 64 bits.
struct FrequencyRuleParts {
  std::int64_t count = 1;
  std::string unit;
};
std::optional<FrequencyRuleParts> split_frequency_rule(std::string_view rule);

// The date form "YYYY-MM-DD" (year zero-padded to four digits, sign first).
std::string date_label_text(std::int64_t year, std::uint32_t month, std::uint32_t day);
// The day count since 1970-01-01 of a date; none when it lies outside the date years.
std::optional<std::int64_t> date_day_number(const types::CivilDate& date);
// The date of a day count since 1970-01-01; none outside the date years.
std::optional<types::CivilDate> day_number_date(std::int64_t days);

}  // namespace qv::frame
