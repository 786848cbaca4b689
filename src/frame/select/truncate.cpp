#include "frame/select/truncate.h"

#include <algorithm>
#include <array>
#include <string>

#include "frame/model/frame_error.h"
#include "frame/select/label_bounds.h"
#include "types/calendar.h"
#include "types/timestamp_text.h"
#include "types/types_error.h"

namespace qv::frame {
namespace {
namespace truncate_local {

using types::IndexLabel;
using types::IndexLabelKind;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerDay = 86'400 * kNsPerSecond;

[[noreturn]] void unreadable(std::string_view text) {
  throw types::TypesError::value_not_parseable(std::string(text), "partial date");
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads between `min_digits` and `max_digits` digits at `pos`; the digit count in `count`.
std::optional<std::int64_t> read_digits(std::string_view s, std::size_t& pos, std::size_t min_digits,
                                        std::size_t max_digits, std::size_t* count = nullptr) {
  std::size_t n = 0;
  std::int64_t v = 0;
  while (pos + n < s.size() && n < max_digits && s[pos + n] >= '0' && s[pos + n] <= '9') {
    v = v * 10 + (s[pos + n] - '0');
    ++n;
  }
  if (n < min_digits) return std::nullopt;
  pos += n;
  if (count) *count = n;
  return v;
}

std::int64_t fits_ns(__int128 v) {
  // The smallest value is NaT, not an instant.
  if (v <= static_cast<__int128>(INT64_MIN) || v > static_cast<__int128>(INT64_MAX)) {
    throw FrameError::compatibility_rejected("datetime64 value is out of range");
  }
  return static_cast<std::int64_t>(v);
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  static constexpr std::array<std::uint32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && types::is_leap_year(year) ? 29 : kDays[month - 1];
}

// Number of leading labels for which `pred(label_cmp(label, key))` holds.
template <class Pred>
std::uint64_t count_prefix(std::span<const IndexLabel> labels, const IndexLabel& key, Pred pred) {
  const auto it = std::partition_point(labels.begin(), labels.end(),
                                       [&](const IndexLabel& l) { return pred(types::label_cmp(l, key)); });
  return static_cast<std::uint64_t>(it - labels.begin());
}

}  // namespace truncate_local
}  // namespace

std::pair<std::int64_t, std::int64_t> parse_partial_date_key(std::string_view raw) {
  using namespace truncate_local;
  const std::string_view s = trim(raw);
  std::size_t pos = 0;
  const auto year = read_digits(s, pos, 4, 4);
  if (!year) unreadable(s);
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  std::int64_t fraction_ns = 0;
  // Fields given: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction.
  int fields = 1;
  std::size_t fraction_digits = 0;
  const auto at = [&](char c) { return pos < s.size() && s[pos] == c; };
  if (at('-')) {
    ++pos;
    const auto m = read_digits(s, pos, 1, 2);
    if (!m || *m < 1 || *m > 12) unreadable(s);
    month = static_cast<std::uint32_t>(*m);
    fields = 2;
    if (at('-')) {
      ++pos;
      const auto d = read_digits(s, pos, 1, 2);
      if (!d || *d < 1 || *d > days_in_month(*year, month)) unreadable(s);
      day = static_cast<std::uint32_t>(*d);
      fields = 3;
      if (at(' ') || at('T')) {
        ++pos;
        const auto h = read_digits(s, pos, 2, 2);
        if (!h || *h > 23) unreadable(s);
        hour = *h;
        fields = 4;
        if (at(':')) {
          ++pos;
          const auto mi = read_digits(s, pos, 2, 2);
          if (!mi || *mi > 59) unreadable(s);
          minute = *mi;
          fields = 5;
          if (at(':')) {
            ++pos;
            const auto se = read_digits(s, pos, 2, 2);
            if (!se || *se > 59) unreadable(s);
            second = *se;
            fields = 6;
            if (at('.')) {
              ++pos;
              const auto f = read_digits(s, pos, 1, 9, &fraction_digits);
              if (!f) unreadable(s);
              fraction_ns = *f;
              for (std::size_t k = fraction_digits; k < 9; ++k) fraction_ns *= 10;
              fields = 7;
            }
          }
        }
      }
    }
  }
  if (pos != s.size()) unreadable(s);

  const std::int64_t days = types::days_from_civil(*year, month, day);
  const __int128 first = static_cast<__int128>(days) * kNsPerDay + static_cast<__int128>(hour) * 3600 * kNsPerSecond +
                         static_cast<__int128>(minute) * 60 * kNsPerSecond +
                         static_cast<__int128>(second) * kNsPerSecond + fraction_ns;
  __int128 next = 0;
  switch (fields) {
    case 1:
      next = static_cast<__int128>(types::days_from_civil(*year + 1, 1, 1)) * kNsPerDay;
      break;
    case 2:
      next = static_cast<__int128>(month == 12 ? types::days_from_civil(*year + 1, 1, 1)
                                               : types::days_from_civil(*year, month + 1, 1)) *
             kNsPerDay;
      break;
    case 3:
      next = first + kNsPerDay;
      break;
    case 4:
      next = first + static_cast<__int128>(3600) * kNsPerSecond;
      break;
    case 5:
      next = first + static_cast<__int128>(60) * kNsPerSecond;
      break;
    case 6:
      next = first + kNsPerSecond;
      break;
    default: {
      std::int64_t unit = 1;
      for (std::size_t k = fraction_digits; k < 9; ++k) unit *= 10;
      next = first + unit;
      break;
    }
  }
  return {fits_ns(first), fits_ns(next - 1)};
}

std::int64_t parse_timestamp_key(std::string_view text) {
  using namespace truncate_local;
  const types::ZonedInstant instant = types::parse_timestamp_text(text);
  if (instant.ns == INT64_MIN) throw FrameError::compatibility_rejected("datetime64 value is out of range");
  return instant.ns;
}

types::IndexLabel parse_datetime_key_strings(std::span<const types::IndexLabel> labels, const types::IndexLabel& key) {
  using namespace truncate_local;
  if (!key.is(IndexLabelKind::Utf8) || labels.empty()) return key;
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Datetime64)) return key;
  }
  try {
    return IndexLabel::datetime64(parse_timestamp_key(key.as_utf8()));
  } catch (const qv::Error&) {
    // Text that is no timestamp is compared as text.
    return key;
  }
}

std::pair<std::uint64_t, std::uint64_t> truncate_bounds(std::span<const types::IndexLabel> labels,
                                                        const std::optional<types::IndexLabel>& before_key,
                                                        const std::optional<types::IndexLabel>& after_key) {
  using namespace truncate_local;
  std::optional<types::IndexLabel> before;
  std::optional<types::IndexLabel> after;
  if (before_key) before = parse_datetime_key_strings(labels, *before_key);
  if (after_key) after = parse_datetime_key_strings(labels, *after_key);
  if (before && after && types::label_cmp(*before, *after) > 0) {
    throw FrameError::compatibility_rejected("Truncate: " + types::label_to_string(*after) + " must be after " +
                                             types::label_to_string(*before));
  }
  if (labels.empty()) return {0, 0};
  const int order = label_sort_direction(labels);
  if (order == 0) throw FrameError::compatibility_rejected("truncate requires a sorted index");
  const std::uint64_t n = labels.size();
  std::uint64_t start = 0;
  std::uint64_t stop = n;
  if (order > 0) {
    if (before) start = count_prefix(labels, *before, [](int c) { return c < 0; });
    if (after) stop = count_prefix(labels, *after, [](int c) { return c <= 0; });
  } else {
    if (after) start = count_prefix(labels, *after, [](int c) { return c > 0; });
    if (before) stop = count_prefix(labels, *before, [](int c) { return c >= 0; });
  }
  return {start, std::max(start, stop)};
}

PartialKeyLookup datetime_partial_key_lookup(std::span<const types::IndexLabel> labels, std::string_view text) {
  using namespace truncate_local;
  PartialKeyLookup out;
  std::vector<std::int64_t> values;
  values.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Datetime64)) return out;
    values.push_back(l.as_datetime_ns());
  }
  std::pair<std::int64_t, std::int64_t> period;
  try {
    period = parse_partial_date_key(text);
  } catch (const qv::Error&) {
    return out;
  }
  const auto [first, last] = period;

  // The coarsest unit dividing every value; the remainder is taken non-negative so
  // instants before 1970 count alike.
  static constexpr std::array<std::int64_t, 7> kUnits{kNsPerDay,     3600 * kNsPerSecond, 60 * kNsPerSecond,
                                                      kNsPerSecond, 1'000'000,           1'000,
                                                      1};
  std::int64_t resolution = 1;
  for (const std::int64_t unit : kUnits) {
    const bool divides = std::all_of(values.begin(), values.end(), [unit](std::int64_t v) {
      std::int64_t r = v % unit;
      if (r < 0) r += unit;
      return r == 0;
    });
    if (divides) {
      resolution = unit;
      break;
    }
  }

  // last >= first always, so the difference fits once widened.
  if (static_cast<__int128>(last) - first < resolution) {
    out.kind = PartialKeyLookup::Kind::Exact;
    out.exact = IndexLabel::datetime64(first);
    return out;
  }
  const bool sorted = std::is_sorted(values.begin(), values.end());
  if (sorted && !values.empty() && (last < values.front() || first > values.back())) {
    throw FrameError::compatibility_rejected("'" + std::string(text) + "'");
  }
  out.kind = PartialKeyLookup::Kind::Positions;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] >= first && values[i] <= last) out.positions.push_back(i);
  }
  return out;
}

}  // namespace qv::frame
