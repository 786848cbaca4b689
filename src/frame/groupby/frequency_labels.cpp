#include "frame/groupby/frequency_labels.h"

#include <fmt/format.h>

#include "index/period_index.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {
namespace frequency_labels_local {

using types::CivilDate;
using types::IndexLabel;
using types::IndexLabelKind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t month_days(std::int64_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && types::is_leap_year(year) ? 29 : kDays[month - 1];
}

// Between `min_digits` and `max_digits` decimal digits at `pos`, advancing it.
std::optional<std::int64_t> read_digits(std::string_view s, std::size_t& pos, std::size_t min_digits,
                                        std::size_t max_digits) {
  std::size_t n = 0;
  std::int64_t v = 0;
  while (pos + n < s.size() && n < max_digits && is_digit(s[pos + n])) {
    v = v * 10 + (s[pos + n] - '0');
    ++n;
  }
  if (n < min_digits) return std::nullopt;
  pos += n;
  return v;
}

bool read_char(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// "Y-m-d" at `pos`: a signed year of up to nine digits, then month and day of one or
// two digits, forming a valid date within the date years.
std::optional<CivilDate> read_date(std::string_view s, std::size_t& pos) {
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  const auto year_digits = read_digits(s, pos, 1, 9);
  if (!year_digits || !read_char(s, pos, '-')) return std::nullopt;
  const auto month = read_digits(s, pos, 1, 2);
  if (!month || !read_char(s, pos, '-')) return std::nullopt;
  const auto day = read_digits(s, pos, 1, 2);
  if (!day) return std::nullopt;
  const std::int64_t year = negative ? -*year_digits : *year_digits;
  if (year < kMinDateYear || year > kMaxDateYear || *month < 1 || *month > 12) return std::nullopt;
  const auto m = static_cast<std::uint32_t>(*month);
  if (*day < 1 || *day > month_days(year, m)) return std::nullopt;
  return CivilDate{year, m, static_cast<std::uint32_t>(*day)};
}

std::optional<CivilDate> parse_date_text(std::string_view s) {
  std::size_t pos = 0;
  auto date = read_date(s, pos);
  if (!date || pos != s.size()) return std::nullopt;
  return date;
}

// Midnight of the day plus `nanos_of_day`, when the instant fits and is not NaT.
std::optional<std::int64_t> instant_of(const CivilDate& date, std::int64_t nanos_of_day) {
  const std::int64_t days = types::days_from_civil(date.year, date.month, date.day);
  const __int128 ns = static_cast<__int128>(days) * types::kNanosPerDay + nanos_of_day;
  if (ns <= static_cast<__int128>(types::kNaT) || ns > static_cast<__int128>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(ns);
}

// "Y-m-dTH:M:S[.f]" or "Y-m-d H:M:S[.f]": the whole text, fraction digits past the
// ninth ignored.
std::optional<std::int64_t> parse_datetime_text(std::string_view s) {
  std::size_t pos = 0;
  const auto date = read_date(s, pos);
  if (!date || pos >= s.size() || (s[pos] != 'T' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  const auto hour = read_digits(s, pos, 1, 2);
  if (!hour || !read_char(s, pos, ':')) return std::nullopt;
  const auto minute = read_digits(s, pos, 1, 2);
  if (!minute || !read_char(s, pos, ':')) return std::nullopt;
  const auto second = read_digits(s, pos, 1, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  std::int64_t fraction = 0;
  if (read_char(s, pos, '.')) {
    std::size_t n = 0;
    while (pos < s.size() && is_digit(s[pos])) {
      if (n < 9) fraction = fraction * 10 + (s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    for (std::size_t k = n; k < 9; ++k) fraction *= 10;
  }
  if (pos != s.size()) return std::nullopt;
  const std::int64_t clock =
      *hour * types::kNanosPerHour + *minute * types::kNanosPerMinute + *second * types::kNanosPerSecond + fraction;
  return instant_of(*date, clock);
}

// The text before its first "T", then before its first blank.
std::string_view date_part(std::string_view s) {
  s = s.substr(0, s.find('T'));
  return s.substr(0, s.find(' '));
}

// The first instant of a period; none for NaT and periods beyond the instant range.
std::optional<std::int64_t> period_start_ns(const types::PeriodValue& p) {
  if (p.ordinal == types::kNaT) return std::nullopt;
  try {
    const std::int64_t ns = index::period_start(p.ordinal, p.freq);
    if (ns == types::kNaT) return std::nullopt;
    return ns;
  } catch (const qv::Error&) {
    return std::nullopt;
  }
}

std::optional<CivilDate> date_of_instant(std::int64_t ns) {
  return day_number_date(types::floor_div(ns, types::kNanosPerDay));
}

}  // namespace frequency_labels_local
}  // namespace

std::optional<types::CivilDate> label_to_date(const types::IndexLabel& label) {
  using namespace frequency_labels_local;
  switch (label.kind()) {
    case IndexLabelKind::Utf8: return parse_date_text(date_part(label.as_utf8()));
    case IndexLabelKind::Datetime64:
      if (label.as_datetime_ns() == types::kNaT) return std::nullopt;
      return date_of_instant(label.as_datetime_ns());
    case IndexLabelKind::Period: {
      const auto ns = period_start_ns(label.as_period());
      if (!ns) return std::nullopt;
      return date_of_instant(*ns);
    }
    default: return std::nullopt;
  }
}

std::optional<std::int64_t> label_to_timestamp_ns(const types::IndexLabel& label) {
  using namespace frequency_labels_local;
  switch (label.kind()) {
    case IndexLabelKind::Utf8: {
      const std::string& text = label.as_utf8();
      if (auto ns = parse_datetime_text(text)) return ns;
      const auto date = parse_date_text(date_part(text));
      if (!date) return std::nullopt;
      return instant_of(*date, 0);
    }
    case IndexLabelKind::Datetime64:
      if (label.as_datetime_ns() == types::kNaT) return std::nullopt;
      return label.as_datetime_ns();
    case IndexLabelKind::Period: return period_start_ns(label.as_period());
    default: return std::nullopt;
  }
}

std::optional<std::string> month_end_label_text(std::int64_t month_ordinal) {
  using namespace frequency_labels_local;
  const std::int64_t year = types::floor_div(month_ordinal, 12);
  const auto month = static_cast<std::uint32_t>(types::floor_mod(month_ordinal, 12) + 1);
  if (year < INT32_MIN || year > INT32_MAX) return std::nullopt;
  return date_label_text(year, month, month_days(year, month));
}

types::IndexLabel parse_datetime_text_ns(std::string_view text) {
  using namespace frequency_labels_local;
  IndexLabel label = IndexLabel::utf8(std::string(text));
  if (const auto ns = label_to_timestamp_ns(label)) return IndexLabel::datetime64(*ns);
  return label;
}

std::optional<FrequencyRuleParts> split_frequency_rule(std::string_view rule) {
  using namespace frequency_labels_local;
  const std::string_view t = types::trim_white_space(rule);
  std::size_t n = 0;
  std::int64_t count = 0;
  while (n < t.size() && is_digit(t[n])) {
    if (__builtin_mul_overflow(count, std::int64_t{10}, &count) ||
        __builtin_add_overflow(count, std::int64_t{t[n] - '0'}, &count)) {
      return std::nullopt;
    }
    ++n;
  }
  if (n == 0) count = 1;
  if (count == 0 || n == t.size()) return std::nullopt;
  return FrequencyRuleParts{count, std::string(t.substr(n))};
}

std::string date_label_text(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::optional<std::int64_t> date_day_number(const types::CivilDate& date) {
  if (date.year < kMinDateYear || date.year > kMaxDateYear) return std::nullopt;
  return types::days_from_civil(date.year, date.month, date.day);
}

std::optional<types::CivilDate> day_number_date(std::int64_t days) {
  static const std::int64_t kFirst = types::days_from_civil(kMinDateYear, 1, 1);
  static const std::int64_t kLast = types::days_from_civil(kMaxDateYear, 12, 31);
  if (days < kFirst || days > kLast) return std::nullopt;
  return types::civil_from_days(days);
}

}  // namespace qv::frame
