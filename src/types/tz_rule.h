// The POSIX TZ rule in the footer of a TZif v2+ file. The date/tz library stops at a
// zone's last listed transition; this rule says what happens after it (DST every year
// until the end of time, for most zones).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::types {

// One end of the DST period: a day of the year plus a local time of that day.
struct TzRuleDate {
  enum class Kind : std::uint8_t {
    JulianNoLeap,   // Jn: 1..365, February 29 never counted
    DayOfYear,      // n: 0..365, February 29 counted
    MonthWeekDay,   // Mm.w.d: weekday d of week w (5 = last) of month m
  };
  Kind kind = Kind::MonthWeekDay;
  std::uint16_t day = 0;  // Jn, n
  std::uint8_t month = 1, week = 1, weekday = 0;
  std::int32_t time_seconds = 7200;  // local time of the change; −167h..167h

  bool operator==(const TzRuleDate&) const = default;
};

struct TzRule {
  std::string std_abbrev;
  std::int32_t std_offset = 0;  // seconds east of UTC (the TZ text counts west)
  bool has_dst = false;
  std::string dst_abbrev;
  std::int32_t dst_offset = 0;
  TzRuleDate dst_start;  // read in standard time
  TzRuleDate dst_end;    // read in daylight time
};

// Parses "CET-1CEST,M3.5.0,M10.5.0/3", "<+0545>-5:45", "JST-9" …; throws qv::Error
// (ValueError) naming the text and the fault. A DST part without its rule is refused:
// the default it would take is the host's guess, not the zone's.
TzRule parse_tz_rule(std::string_view text);

struct TzRuleInfo {
  std::int32_t offset;
  bool is_dst;
};
// The offset in force at a UTC second (any second of the nanosecond range).
TzRuleInfo tz_rule_info_at(const TzRule& rule, std::int64_t utc_seconds);
const std::string& tz_rule_abbrev(const TzRule& rule, const TzRuleInfo& info);

// What a TZif v2+ file holds beyond its v1 part that the rule needs.
struct TzifTail {
  std::string footer;  // the TZ text, empty when the file has none (v1, or an empty footer)
  std::optional<std::int64_t> last_transition;  // UTC seconds; none without transitions
  bool has_leap_seconds = false;                // "right/" data counts leap seconds
};
// Reads the whole file image; throws qv::Error (ValueError) when it is not a well-formed
// TZif file.
TzifTail parse_tzif_tail(std::string_view bytes);

}  // namespace qv::types
