// Frequency of a Period value: a kind and an anchor byte.
#pragma once

#include <cstdint>
#include <string>

namespace qv::types {

enum class PeriodFreqKind : std::uint8_t {
  Annual = 0,
  Quarterly = 1,
  Monthly = 2,
  Weekly = 3,
  Daily = 4,
  Business = 5,
  Hourly = 6,
  Minutely = 7,
  Secondly = 8,
  Milliseconds = 9,
  Microseconds = 10,
  Nanoseconds = 11,
};

// The anchor is a month (1..12) for Annual and Quarterly and a weekday (Monday = 0 …
// Sunday = 6) for Weekly; the other kinds ignore it.
struct PeriodFreq {
  PeriodFreqKind kind = PeriodFreqKind::Daily;
  std::uint8_t anchor = 0;

  constexpr bool uses_anchor() const {
    return kind == PeriodFreqKind::Annual || kind == PeriodFreqKind::Quarterly ||
           kind == PeriodFreqKind::Weekly;
  }
  // Anchors matter only for the kinds that use them.
  friend constexpr bool operator==(PeriodFreq a, PeriodFreq b) {
    return a.kind == b.kind && (!a.uses_anchor() || a.anchor == b.anchor);
  }
};

inline constexpr PeriodFreq kDailyFreq{PeriodFreqKind::Daily, 0};

const char* period_freq_kind_name(PeriodFreqKind kind);
// "Monthly", "Weekly(6)", "Annual(12)".
std::string period_freq_debug(PeriodFreq freq);

}  // namespace qv::types
