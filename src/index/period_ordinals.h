// Period frequency texts and the ordinal arithmetic that period_index.h does not hold:
// the period frequency parser, period edges as instants, the business-day ordinal of a
// date, and the periods of datetime labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "index/period_index.h"
#include "types/index_label.h"

namespace qv::index {

// "q" → Quarterly(12), "q-nov" → Quarterly(11), "Ms" → Milliseconds, "W" → Weekly(6);
// none for offset-only forms such as "MS", "QE-DEC" or "2M".
std::optional<PeriodFreq> parse_period_freq(std::string_view text);

enum class PeriodHow : std::uint8_t { Start = 0, End = 1 };

// The first instant of the period, or its last nanosecond; NaT for NaT. Failures throw
// IndexEngineError InvalidArgument "PeriodIndex timestamp conversion failed: {reason}".
std::int64_t period_to_timestamp(PeriodValue period, PeriodHow how);

// The business-day ordinal of a day (days since 1970-01-01); a weekend rolls forward.
std::int64_t business_day_ordinal(std::int64_t days);

// datetime_to_period_ordinal, except that with `end` set a weekend rolls back to the
// Friday for business days.
std::int64_t datetime_to_period_ordinal_how(std::int64_t ns, PeriodFreq freq, bool end);

// The period of each Datetime64 label. Throws IndexEngineError InvalidArgument for the
// first label that is not Datetime64 or does not convert.
std::vector<PeriodValue> labels_to_periods(std::span<const types::IndexLabel> labels, PeriodFreq freq);

// The instant whose calendar fields stand for the period: its last nanosecond for day
// and coarser frequencies, its first for finer ones; NaT for NaT.
std::int64_t period_representative_ns(PeriodValue period);

}  // namespace qv::index
