// Calendar fields of datetime indexes (on wall-clock time in the index's zone) and
// the components of timedelta indexes, one entry per label. Labels of another kind and
// NaT give an absent entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"

namespace qv::index {

// An optional boolean per label.
inline constexpr std::uint8_t kFlagFalse = 0;
inline constexpr std::uint8_t kFlagTrue = 1;
inline constexpr std::uint8_t kFlagAbsent = 2;

using DatetimeFieldValues = std::vector<std::optional<std::int32_t>>;
using DatetimeFlagValues = std::vector<std::uint8_t>;
using TimedeltaComponentValues = std::vector<std::optional<std::int64_t>>;

// The labels with every Datetime64 label moved to wall-clock time in the index's zone.
// Without a zone it borrows the index's labels; with one it owns a converted copy.
class LocalDatetimeLabels {
 public:
  explicit LocalDatetimeLabels(std::span<const IndexLabel> borrowed) : view_(borrowed) {}
  explicit LocalDatetimeLabels(LabelVec owned) : owned_(std::move(owned)) {}
  std::span<const IndexLabel> labels() const { return owned_ ? std::span<const IndexLabel>(*owned_) : view_; }

 private:
  std::optional<LabelVec> owned_;
  std::span<const IndexLabel> view_;
};
// Labels that cannot be converted (an unusable zone) keep their stored value.
LocalDatetimeLabels datetime_labels_local(const Index& index);

// The wall-clock nanoseconds of every label, NaT for NaT and for labels that are not
// Datetime64; the field kernels below read this form.
std::vector<std::int64_t> datetime_local_ns_values(const Index& index);

enum class DatetimeField : std::uint8_t { Nanosecond, DayOfWeek, DayOfYear, DaysInMonth, Quarter, WeekOfYear };
enum class DatetimeFlag : std::uint8_t {
  IsLeapYear,
  IsMonthStart,
  IsMonthEnd,
  IsQuarterStart,
  IsQuarterEnd,
  IsYearStart,
  IsYearEnd,
};
// Kernels over wall-clock nanoseconds (NaT gives absent).
DatetimeFieldValues datetime_ns_field(std::span<const std::int64_t> local_ns, DatetimeField field);
DatetimeFlagValues datetime_ns_flag(std::span<const std::int64_t> local_ns, DatetimeFlag flag);

// Nanoseconds beyond the last whole microsecond, 0 ... 999.
DatetimeFieldValues datetime_index_nanosecond(const Index& index);
// Monday 0 ... Sunday 6.
DatetimeFieldValues datetime_index_dayofweek(const Index& index);
DatetimeFieldValues datetime_index_dayofyear(const Index& index);
DatetimeFieldValues datetime_index_days_in_month(const Index& index);
// Calendar quarters, whatever the frequency.
DatetimeFieldValues datetime_index_quarter(const Index& index);
// ISO 8601 week number.
DatetimeFieldValues datetime_index_weekofyear(const Index& index);
DatetimeFlagValues datetime_index_is_leap_year(const Index& index);
DatetimeFlagValues datetime_index_is_month_start(const Index& index);
DatetimeFlagValues datetime_index_is_month_end(const Index& index);
DatetimeFlagValues datetime_index_is_quarter_start(const Index& index);
DatetimeFlagValues datetime_index_is_quarter_end(const Index& index);
DatetimeFlagValues datetime_index_is_year_start(const Index& index);
DatetimeFlagValues datetime_index_is_year_end(const Index& index);
// Every datetime that is not NaT falls on local midnight (true for none).
bool datetime_index_is_normalized(const Index& index);

// The normalised form days x 1 day + seconds + microseconds + nanoseconds, only days
// negative.
TimedeltaComponentValues timedelta_index_days(const Index& index);
TimedeltaComponentValues timedelta_index_seconds(const Index& index);
TimedeltaComponentValues timedelta_index_microseconds(const Index& index);
TimedeltaComponentValues timedelta_index_nanoseconds(const Index& index);

}  // namespace qv::index
