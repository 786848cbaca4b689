// The record a PeriodIndex keeps beside its generic Index, its operations, and the
// period calendar arithmetic they rest on (the first instant of a period, the period
// holding an instant, fiscal years and frequency texts).
//
// Calendar fields of periods are the datetime fields read at one representative
// instant per period; order and uniqueness work on ordinals and frequencies directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/datetime_fields.h"
#include "index/label_name.h"
#include "types/period_freq.h"
#include "types/scalar.h"

namespace qv::index {

using types::PeriodFreq;
using types::PeriodValue;

struct PeriodIndex {
  std::vector<PeriodValue> periods;
  std::optional<LabelName> name;
  // The index frequency, used where there are no periods.
  std::optional<PeriodFreq> freq;
};

// ---- period calendar ----
// Conversion failures throw IndexEngineError InvalidArgument
// "PeriodIndex timestamp conversion failed: {reason}" (period to instant) or
// "DatetimeIndex to_period failed: {reason}" (instant to period).

// "Y-DEC", "Q-NOV", "M", "W-SUN", "D", "B", "h", "min", "s", "ms", "us", "ns".
std::string_view period_freq_name(PeriodFreq freq);
// Nanoseconds of the first instant of period `ordinal` (not NaT).
std::int64_t period_start(std::int64_t ordinal, PeriodFreq freq);
// The instant whose calendar fields stand for the period: midnight of its last day for
// annual to daily periods, its start for business-day and finer ones; NaT for NaT.
std::int64_t period_field_instant(PeriodValue period);
// The fiscal year: 1970 + floor(ordinal / 4) for quarterly periods, else the year of
// the period's last nanosecond (of its own day for business days); -1 for NaT.
std::int32_t period_qyear(PeriodValue period);
// The ordinal of the period of `freq` holding the instant; a weekend rolls forward to
// Monday for business days.
std::int64_t datetime_to_period_ordinal(std::int64_t ns, PeriodFreq freq);

// ---- PeriodIndex operations ----

DatetimeFlagValues period_index_is_leap_year(const PeriodIndex& index);
DatetimeFieldValues period_index_days_in_month(const PeriodIndex& index);
// ISO week of the representative instant.
DatetimeFieldValues period_index_week(const PeriodIndex& index);
// Monday 0.
DatetimeFieldValues period_index_weekday(const PeriodIndex& index);
DatetimeFieldValues period_index_dayofyear(const PeriodIndex& index);
// The fiscal quarter for quarterly periods, the calendar quarter otherwise.
DatetimeFieldValues period_index_quarter(const PeriodIndex& index);
std::vector<std::int32_t> period_index_qyear(const PeriodIndex& index);

bool period_index_hasnans(const PeriodIndex& index);
// Under the order of (kind, anchor where the kind has one, ordinal).
bool period_index_is_monotonic_increasing(const PeriodIndex& index);
bool period_index_is_monotonic_decreasing(const PeriodIndex& index);
bool period_index_is_unique(const PeriodIndex& index);
inline bool period_index_has_duplicates(const PeriodIndex& index) { return !period_index_is_unique(index); }

// "period[M]", or "period[unknown]" without a frequency.
std::string period_index_dtype_text(const PeriodIndex& index);
std::optional<std::string> period_index_freq_text(const PeriodIndex& index);

// The fill where the mask is set. Throws IndexEngineError LengthMismatch for a mask of
// another length, InvalidArgument for a fill of another frequency.
PeriodIndex period_index_putmask(const PeriodIndex& index, std::span<const std::uint8_t> mask, PeriodValue fill);

}  // namespace qv::index
