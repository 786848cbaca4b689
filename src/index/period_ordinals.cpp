#include "index/period_ordinals.h"

#include <fmt/format.h>

#include <string>

#include "index/index_errors.h"
#include "types/calendar.h"

namespace qv::index {

namespace {

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;
using types::kNaT;
using types::PeriodFreqKind;


[[noreturn]] void ordinal_conversion_failed(std::string_view reason) {
  throw IndexEngineError::invalid_argument(fmt::format("PeriodIndex timestamp conversion failed: {}", reason));
}

std::int64_t weekday_of_day(std::int64_t days) { return floor_mod(days + 3, 7); }  // 1970-01-01 is a Thursday

template <std::size_t N>
std::optional<std::uint8_t> position_of(std::string_view s, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

struct NamedFreq {
  std::string_view name;
  PeriodFreq freq;
};

constexpr NamedFreq kNamedFreqs[] = {
    {"A", {PeriodFreqKind::Annual, 12}},       {"Y", {PeriodFreqKind::Annual, 12}},
    {"ANNUAL", {PeriodFreqKind::Annual, 12}},  {"YEARLY", {PeriodFreqKind::Annual, 12}},
    {"Q", {PeriodFreqKind::Quarterly, 12}},    {"QUARTERLY", {PeriodFreqKind::Quarterly, 12}},
    {"M", {PeriodFreqKind::Monthly, 0}},       {"MONTHLY", {PeriodFreqKind::Monthly, 0}},
    {"W", {PeriodFreqKind::Weekly, 6}},        {"WEEKLY", {PeriodFreqKind::Weekly, 6}},
    {"D", {PeriodFreqKind::Daily, 0}},         {"DAILY", {PeriodFreqKind::Daily, 0}},
    {"B", {PeriodFreqKind::Business, 0}},      {"BUSINESS", {PeriodFreqKind::Business, 0}},
    {"H", {PeriodFreqKind::Hourly, 0}},        {"HOURLY", {PeriodFreqKind::Hourly, 0}},
    {"T", {PeriodFreqKind::Minutely, 0}},      {"MIN", {PeriodFreqKind::Minutely, 0}},
    {"MINUTELY", {PeriodFreqKind::Minutely, 0}}, {"S", {PeriodFreqKind::Secondly, 0}},
    {"SECONDLY", {PeriodFreqKind::Secondly, 0}}, {"MILLISECOND", {PeriodFreqKind::Milliseconds, 0}},
    {"MILLISECONDS", {PeriodFreqKind::Milliseconds, 0}}, {"US", {PeriodFreqKind::Microseconds, 0}},
    {"MICROSECOND", {PeriodFreqKind::Microseconds, 0}}, {"MICROSECONDS", {PeriodFreqKind::Microseconds, 0}},
    {"NS", {PeriodFreqKind::Nanoseconds, 0}},  {"NANOSECOND", {PeriodFreqKind::Nanoseconds, 0}},
    {"NANOSECONDS", {PeriodFreqKind::Nanoseconds, 0}},
};

}  // namespace

std::optional<PeriodFreq> parse_period_freq(std::string_view text) {
  // "MS" is month start, which has no period form; every other spelling of ms is milliseconds.
  if (text.size() == 2 && (text[0] == 'm' || text[0] == 'M') && (text[1] == 's' || text[1] == 'S') && text != "MS")
    return PeriodFreq{PeriodFreqKind::Milliseconds, 0};
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const NamedFreq& named : kNamedFreqs)
    if (named.name == upper) return named.freq;
  if (upper.size() != 5 || upper[1] != '-') return std::nullopt;
  const std::string_view anchor = std::string_view(upper).substr(2);
  switch (upper[0]) {
    case 'A':
    case 'Y':
    case 'Q':
      if (const std::optional<std::uint8_t> m = position_of(anchor, types::kMonthCodes))
        return PeriodFreq{upper[0] == 'Q' ? PeriodFreqKind::Quarterly : PeriodFreqKind::Annual,
                          static_cast<std::uint8_t>(*m + 1)};
      return std::nullopt;
    case 'W':
      if (const std::optional<std::uint8_t> d = position_of(anchor, types::kWeekdayCodes))
        return PeriodFreq{PeriodFreqKind::Weekly, *d};
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::int64_t period_to_timestamp(PeriodValue period, PeriodHow how) {
  if (period.ordinal == kNaT) return kNaT;
  if (how == PeriodHow::Start) return period_start(period.ordinal, period.freq);
  std::int64_t last = 0;
  if (period.freq.kind == PeriodFreqKind::Business) {
    // A business day ends at its own midnight, not at the end of the weekend after a Friday.
    if (__builtin_add_overflow(period_start(period.ordinal, period.freq), kNanosPerDay - 1, &last))
      ordinal_conversion_failed("nanosecond timestamp overflow");
    return last;
  }
  std::int64_t next = 0;
  if (__builtin_add_overflow(period.ordinal, std::int64_t{1}, &next)) {
    ordinal_conversion_failed("period ordinal overflow");
  }
  const std::int64_t start = period_start(next, period.freq);
  if (start == INT64_MIN) ordinal_conversion_failed("nanosecond timestamp overflow");
  return start - 1;
}

std::int64_t business_day_ordinal(std::int64_t days) {
  const std::int64_t weekday = weekday_of_day(days);  // Monday 0
  if (weekday == 5) days += 2;
  if (weekday == 6) days += 1;
  static constexpr std::int64_t kRank[] = {0, 1, 0, 0, 2, 3, 4};  // by days mod 7, Thursday first
  return 5 * floor_div(days, 7) + kRank[floor_mod(days, 7)];
}

std::int64_t datetime_to_period_ordinal_how(std::int64_t ns, PeriodFreq freq, bool end) {
  if (!end || freq.kind != PeriodFreqKind::Business || ns == kNaT) return datetime_to_period_ordinal(ns, freq);
  std::int64_t days = floor_div(ns, kNanosPerDay);
  const std::int64_t weekday = weekday_of_day(days);
  if (weekday == 5) days -= 1;
  if (weekday == 6) days -= 2;
  return business_day_ordinal(days);
}

std::vector<PeriodValue> labels_to_periods(std::span<const types::IndexLabel> labels, PeriodFreq freq) {
  std::vector<PeriodValue> out;
  out.reserve(labels.size());
  for (const types::IndexLabel& label : labels) {
    if (!label.is(types::IndexLabelKind::Datetime64)) {
      // A missing datetime is stored as a Null label and reads "NaT" here.
      const std::string shown = label.is(types::IndexLabelKind::Null) ? "NaT" : types::label_to_string(label);
      throw IndexEngineError::invalid_argument(
          fmt::format("to_period requires DatetimeIndex labels, got {}", shown));
    }
    out.push_back(PeriodValue{datetime_to_period_ordinal(label.as_datetime_ns(), freq), freq});
  }
  return out;
}

std::int64_t period_representative_ns(PeriodValue period) {
  if (period.ordinal == kNaT) return kNaT;
  if (static_cast<std::uint8_t>(period.freq.kind) <= static_cast<std::uint8_t>(PeriodFreqKind::Business))
    return period_to_timestamp(period, PeriodHow::End);
  return period_start(period.ordinal, period.freq);
}

}  // namespace qv::index
