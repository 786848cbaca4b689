#include "types/period_freq.h"

#include <string>

namespace qv::types {

const char* period_freq_kind_name(PeriodFreqKind kind) {
  static const char* const kNames[] = {
      "Annual", "Quarterly", "Monthly",  "Weekly",       "Daily",        "Business",
      "Hourly", "Minutely",  "Secondly", "Milliseconds", "Microseconds", "Nanoseconds"};
  return kNames[static_cast<int>(kind)];
}

std::string period_freq_debug(PeriodFreq freq) {
  std::string s = period_freq_kind_name(freq.kind);
  if (freq.uses_anchor()) {
    s += '(';
    s += std::to_string(freq.anchor);
    s += ')';
  }
  return s;
}

}  // namespace qv::types
