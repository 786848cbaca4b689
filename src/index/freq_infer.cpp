#include "index/freq_infer.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "index/freq_alias.h"
#include "index/label_convert.h"
#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::index {

namespace {

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;
using types::kNanosPerHour;
using types::kNaT;

constexpr std::int64_t kNanosPerWeek = 7 * kNanosPerDay;


bool strictly_monotonic(std::span<const std::int64_t> v) {
  bool up = true;
  bool down = true;
  for (std::size_t i = 1; i < v.size() && (up || down); ++i) {
    up = up && v[i - 1] < v[i];
    down = down && v[i - 1] > v[i];
  }
  return up || down;
}

// None when a difference passes the 64-bit range: such a step spans more than the
// whole nanosecond range, so the sequence cannot be regular.
std::optional<std::vector<std::int64_t>> unique_sorted_deltas(std::span<const std::int64_t> v) {
  std::vector<std::int64_t> d(v.size() > 0 ? v.size() - 1 : 0);
  for (std::size_t i = 1; i < v.size(); ++i)
    if (__builtin_sub_overflow(v[i], v[i - 1], &d[i - 1])) return std::nullopt;
  std::sort(d.begin(), d.end());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  return d;
}

struct DayFacts {
  std::int64_t year;
  std::uint32_t month;  // 1..12
  std::uint32_t dom;
  std::uint32_t last_dom;
  std::uint32_t weekday;  // Monday 0
};

DayFacts facts_of_day(std::int64_t days) {
  const types::CivilDate c = types::civil_from_days(days);
  const std::uint32_t last = types::days_in_month(c.year, c.month).value_or(31);
  return {c.year, c.month, c.day, last, static_cast<std::uint32_t>(floor_mod(days + 3, 7))};
}

std::vector<DayFacts> facts_of(std::span<const std::int64_t> v) {
  std::vector<DayFacts> out;
  out.reserve(v.size());
  for (const std::int64_t ns : v) out.push_back(facts_of_day(floor_div(ns, kNanosPerDay)));
  return out;
}

enum class AnchorKind : std::uint8_t { CalendarEnd, BusinessEnd, CalendarStart, BusinessStart };

std::optional<AnchorKind> month_anchor_kind(const std::vector<DayFacts>& dates) {
  bool ce = true, be = true, cs = true, bs = true;
  for (const DayFacts& f : dates) {
    ce = ce && f.dom == f.last_dom;
    if (f.dom != f.last_dom) be = be && f.last_dom - f.dom <= 2 && f.weekday == 4;
    cs = cs && f.dom == 1;
    if (f.dom != 1) bs = bs && f.dom <= 3 && f.weekday == 0;
  }
  if (ce) return AnchorKind::CalendarEnd;
  if (be) return AnchorKind::BusinessEnd;
  if (cs) return AnchorKind::CalendarStart;
  if (bs) return AnchorKind::BusinessStart;
  return std::nullopt;
}

struct AnchorCodes {
  std::string_view annual, quarterly, monthly;
};
AnchorCodes codes_of(AnchorKind kind) {
  switch (kind) {
    case AnchorKind::CalendarStart: return {"YS", "QS", "MS"};
    case AnchorKind::BusinessStart: return {"BYS", "BQS", "BMS"};
    case AnchorKind::CalendarEnd: return {"YE", "QE", "ME"};
    case AnchorKind::BusinessEnd: return {"BYE", "BQE", "BME"};
  }
  QV_PANIC("month anchor kind is known");
}

// The single difference of consecutive keys, or none when there are several.
template <class Key>
std::optional<std::int64_t> single_delta(const std::vector<DayFacts>& dates, Key key) {
  const std::int64_t d = key(dates[1]) - key(dates[0]);
  for (std::size_t i = 2; i < dates.size(); ++i)
    if (key(dates[i]) - key(dates[i - 1]) != d) return std::nullopt;
  return d;
}

// The annual, quarterly and monthly aliases shared by both engines.
std::optional<std::string> month_anchored_alias(const std::vector<DayFacts>& dates) {
  const std::optional<AnchorKind> kind = month_anchor_kind(dates);
  if (!kind) return std::nullopt;
  const AnchorCodes codes = codes_of(*kind);
  const DayFacts& first = dates.front();
  const bool same_month =
      std::all_of(dates.begin(), dates.end(), [&](const DayFacts& f) { return f.month == first.month; });
  if (same_month) {
    if (const std::optional<std::int64_t> dy = single_delta(dates, [](const DayFacts& f) { return f.year; }))
      return format_freq_multiplier(*dy, fmt::format("{}-{}", codes.annual, types::kMonthCodes[first.month - 1]));
  }
  const std::optional<std::int64_t> dm =
      single_delta(dates, [](const DayFacts& f) { return 12 * f.year + static_cast<std::int64_t>(f.month) - 1; });
  if (!dm) return std::nullopt;
  if (*dm % 3 == 0) {
    static constexpr std::string_view kQuarterAnchor[] = {"DEC", "OCT", "NOV"};  // by month mod 3
    return format_freq_multiplier(*dm / 3, fmt::format("{}-{}", codes.quarterly, kQuarterAnchor[first.month % 3]));
  }
  return format_freq_multiplier(*dm, codes.monthly);
}

// Steps of three days land on Mondays and steps of one day on Tuesday to Friday.
bool business_steps_land(std::span<const std::int64_t> v, const std::vector<DayFacts>& dates) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    const std::int64_t step = v[i] - v[i - 1];
    const std::uint32_t wd = dates[i].weekday;
    if (step == 3 * kNanosPerDay ? wd != 0 : (wd < 1 || wd > 4)) return false;
  }
  return true;
}

bool is_business_delta_pair(const std::vector<std::int64_t>& deltas) {
  return deltas.size() == 2 && deltas[0] == kNanosPerDay && deltas[1] == 3 * kNanosPerDay;
}

std::string daily_or_weekly_alias(std::int64_t delta, std::uint32_t first_weekday) {
  const std::int64_t days = delta / kNanosPerDay;
  if (days % 7 != 0) return delta == kNanosPerDay ? std::string("D") : fmt::format("{}D", days);
  const std::string weekly = fmt::format("W-{}", types::kWeekdayCodes[first_weekday]);
  if (delta == kNanosPerWeek) return weekly;
  return fmt::format("{}{}", delta / kNanosPerWeek, weekly);
}

std::optional<std::string> week_of_month_alias(const std::vector<DayFacts>& dates) {
  const std::uint32_t w = dates.front().weekday;
  std::vector<std::uint32_t> weeks;
  for (const DayFacts& f : dates) {
    if (f.weekday != w) return std::nullopt;
    if (f.dom <= 28) weeks.push_back((f.dom - 1) / 7);  // a fifth weekday is skipped
  }
  std::sort(weeks.begin(), weeks.end());
  weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());
  if (weeks.size() != 1) return std::nullopt;
  return fmt::format("WOM-{}{}", weeks.front() + 1, types::kWeekdayCodes[w]);
}

bool is_business_hours(const std::vector<std::int64_t>& deltas) {
  std::vector<std::int64_t> hours;
  for (const std::int64_t d : deltas) {
    if (d % kNanosPerHour != 0) return false;
    hours.push_back(d / kNanosPerHour);
  }
  using H = std::vector<std::int64_t>;
  return hours == H{1, 17} || hours == H{1, 65} || hours == H{1, 17, 65};
}

}  // namespace

std::optional<std::string> tick_alias_of_step(std::int64_t step) {
  if (step == 0) return std::nullopt;
  if (step == INT64_MIN) return fmt::format("{}ns", step);
  static constexpr std::pair<std::int64_t, std::string_view> kUnits[] = {
      {kNanosPerHour, "h"}, {types::kNanosPerMinute, "min"}, {types::kNanosPerSecond, "s"},
      {1'000'000, "ms"},    {1'000, "us"}};
  for (const auto& [nanos, code] : kUnits)
    if (step % nanos == 0) return format_freq_multiplier(step / nanos, code);
  return format_freq_multiplier(step, "ns");
}

std::optional<std::string> infer_index_freq(std::span<const std::int64_t> values) {
  if (values.size() < 3) throw DateRangeError(DateRangeError::Kind::TooFewDates);
  if (!strictly_monotonic(values)) return std::nullopt;
  const std::optional<std::vector<std::int64_t>> unique = unique_sorted_deltas(values);
  if (!unique) return std::nullopt;
  const std::vector<std::int64_t>& deltas = *unique;
  if (deltas.front() % kNanosPerDay != 0) {
    if (is_business_hours(deltas)) return std::string("bh");
    if (deltas.size() == 1) return tick_alias_of_step(deltas.front());
    return std::nullopt;
  }
  const std::vector<DayFacts> dates = facts_of(values);
  if (std::optional<std::string> alias = month_anchored_alias(dates)) return alias;
  if (is_business_delta_pair(deltas) && business_steps_land(values, dates)) return std::string("B");
  if (deltas.size() == 1) return daily_or_weekly_alias(deltas.front(), dates.front().weekday);
  return week_of_month_alias(dates);
}

std::optional<std::string> infer_freq_from_index(const Index& index) {
  if (const auto* range = index.labels().source_as<DatetimeRangeSource>()) {
    const std::uint64_t n = range->len;
    if (n == 0) throw DateRangeError(DateRangeError::Kind::TooFewDates);
    // NaT is a value of the range when INT64_MIN - start is k * step with 0 <= k < n.
    const __int128 gap = static_cast<__int128>(INT64_MIN) - range->start;
    if (range->step == 0 ? gap == 0 : gap % range->step == 0 && gap / range->step >= 0 &&
                                          gap / range->step < static_cast<__int128>(n))
      return std::nullopt;
    if (n <= 2) throw DateRangeError(DateRangeError::Kind::TooFewDates);
    if (range->step % kNanosPerDay != 0) return tick_alias_of_step(range->step);
    std::vector<std::int64_t> values(n);
    for (std::uint64_t i = 0; i < n; ++i)
      values[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(range->start) +
                                            i * static_cast<std::uint64_t>(range->step));
    return infer_index_freq(values);
  }
  const std::span<const types::IndexLabel> labels = index_values_slice(index);
  std::vector<std::int64_t> values;
  values.reserve(labels.size());
  for (const types::IndexLabel& label : labels) {
    if (!label.is(types::IndexLabelKind::Datetime64)) throw DateRangeError::invalid_datetime("expected datetime64 index");
    if (label.as_datetime_ns() == kNaT) return std::nullopt;
    values.push_back(label.as_datetime_ns());
  }
  return infer_index_freq(values);
}

std::optional<std::string> infer_freq_from_texts(std::span<const std::string> texts) {
  const std::vector<std::int64_t> values = parse_datetime_texts_ns(texts);
  return infer_index_freq(values);
}

std::optional<std::string> infer_wall_clock_freq(std::span<const std::int64_t> wall, std::span<const std::int64_t> raw) {
  if (wall.size() != raw.size() || wall.size() < 3) return std::nullopt;
  if (!strictly_monotonic(wall)) return std::nullopt;
  const std::optional<std::vector<std::int64_t>> unique = unique_sorted_deltas(wall);
  if (!unique) return std::nullopt;
  const std::vector<std::int64_t>& deltas = *unique;
  if (deltas.front() % kNanosPerDay != 0) {
    const std::optional<std::vector<std::int64_t>> raw_deltas = unique_sorted_deltas(raw);
    if (!raw_deltas || raw_deltas->size() != 1) return std::nullopt;
    return tick_alias_of_step(raw_deltas->front());
  }
  if (std::find(wall.begin(), wall.end(), kNaT) != wall.end()) return std::nullopt;
  const std::vector<DayFacts> dates = facts_of(wall);
  if (std::optional<std::string> alias = month_anchored_alias(dates)) return alias;
  if (is_business_delta_pair(deltas))
    return business_steps_land(wall, dates) ? std::optional<std::string>("B") : std::nullopt;
  if (deltas.size() == 1) return daily_or_weekly_alias(deltas.front(), dates.front().weekday);
  return std::nullopt;
}

}  // namespace qv::index
