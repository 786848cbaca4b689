#include "frame/groupby/calendar_bins.h"

#include <algorithm>
#include <string>
#include <vector>

#include "frame/groupby/frequency_bin_common.h"
#include "frame/groupby/frequency_labels.h"
#include "types/calendar.h"

namespace qv::frame {

namespace {
namespace calendar_bins_local {

using types::IndexLabel;
using types::IndexLabelKind;
using frequency_bin_common::Wide;
using frequency_bin_common::floor_div_wide;
using frequency_bin_common::ceil_div_wide;
using frequency_bin_common::fits_i64;
using frequency_bin_common::failed;
using frequency_bin_common::row_values;
using frequency_bin_common::rows_by_bin;

// Monday 0 … Sunday 6; 1970-01-01 was a Thursday.
std::int64_t weekday_of(std::int64_t day) { return types::floor_mod(day + 3, 7); }

std::optional<std::int64_t> label_day_number(const IndexLabel& label) {
  const auto date = label_to_date(label);
  if (!date) return std::nullopt;
  return date_day_number(*date);
}

std::optional<std::string> day_text(Wide day) {
  if (!fits_i64(day)) return std::nullopt;
  const auto date = day_number_date(static_cast<std::int64_t>(day));
  if (!date) return std::nullopt;
  return date_label_text(date->year, date->month, date->day);
}

// Adds the (text, instant) stamp when the text reads as an instant.
void add_stamp(FrequencyBins& bins, std::string text) {
  if (const auto ns = label_to_timestamp_ns(IndexLabel::utf8(text))) bins.bin_stamps.emplace_back(std::move(text), *ns);
}

void add_bin(FrequencyBins& bins, std::string text, std::vector<std::uint64_t> rows) {
  bins.bin_labels.push_back(text);
  bins.rows_by_label.emplace(std::move(text), std::move(rows));
}

// A bin `width` wide ending at `end`, labelled and stamped by its end or by its left
// edge (end - width) as the sides ask; left out when its label has no text.
template <class TextOf>
void add_sided_bin(FrequencyBins& bins, TextOf&& text_of, Wide end, Wide width, bool label_left, bool closed_left,
                   std::vector<std::uint64_t> rows) {
  auto text = text_of(label_left ? end - width : end);
  if (!text) return;
  if (auto stamp = text_of(closed_left ? end - width : end)) add_stamp(bins, std::move(*stamp));
  add_bin(bins, std::move(*text), std::move(rows));
}

// A signed decimal with an optional leading sign; a bare sign is refused.
std::optional<std::int64_t> read_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::int64_t digit = ch - '0';
    if (__builtin_mul_overflow(v, std::int64_t{10}, &v) ||
        __builtin_sub_overflow(v, digit, &v)) {  // accumulate negatively so INT64_MIN reads
      return std::nullopt;
    }
  }
  if (negative) return v;
  if (v == INT64_MIN) return std::nullopt;
  return -v;
}

std::optional<std::int64_t> month_ordinal_of(std::int64_t year, std::int64_t month) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(year, std::int64_t{12}, &out) || __builtin_add_overflow(out, month - 1, &out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::int64_t> instant_month_ordinal(std::int64_t ns) {
  const types::CivilDate d = types::civil_from_days(types::floor_div(ns, types::kNanosPerDay));
  return month_ordinal_of(d.year, d.month);
}

}  // namespace calendar_bins_local
}  // namespace

std::optional<std::int64_t> label_to_month_ordinal(const types::IndexLabel& label) {
  using namespace calendar_bins_local;
  switch (label.kind()) {
    case IndexLabelKind::Utf8: {
      std::string_view s = label.as_utf8();
      s = s.substr(0, s.find('T'));
      s = s.substr(0, s.find(' '));
      const std::size_t dash = s.find('-');
      if (dash == std::string_view::npos) return std::nullopt;
      const std::string_view rest = s.substr(dash + 1);
      const auto year = read_signed(s.substr(0, dash));
      const auto month = read_signed(rest.substr(0, rest.find('-')));
      // A month outside 1-12 is no month (not a roll into the next year).
      if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
      return month_ordinal_of(*year, *month);
    }
    case IndexLabelKind::Datetime64:
    case IndexLabelKind::Period: {
      if (label.is(IndexLabelKind::Datetime64) && label.as_datetime_ns() == types::kNaT) return std::nullopt;
      const auto ns = label_to_timestamp_ns(label);
      if (!ns) return std::nullopt;
      return instant_month_ordinal(*ns);
    }
    default: return std::nullopt;
  }
}

FrequencyBinning weekly_bins(std::span<const types::IndexLabel> labels, std::int64_t bin_days,
                             std::optional<std::string_view> closed, std::optional<std::string_view> label) {
  using namespace calendar_bins_local;
  const auto sundays = row_values(labels, [](const IndexLabel& l) -> std::optional<std::int64_t> {
    std::optional<std::int64_t> day;
    if (const auto ns = label_to_timestamp_ns(l)) {
      day = types::floor_div(*ns, types::kNanosPerDay);
    } else {
      day = label_day_number(l);
    }
    if (!day) return std::nullopt;
    return *day + (6 - weekday_of(*day));
  });
  if (!sundays.any) return failed(FrequencyBinStatus::NoValue);
  const std::int64_t lo = sundays.lo;
  const Wide w = bin_days;
  const Wide nb_wide = ceil_div_wide(static_cast<Wide>(sundays.hi) - lo, w) + 1;
  if (nb_wide > static_cast<Wide>(kMaxFrequencyBins)) return failed(FrequencyBinStatus::OutOfRange);
  const auto nb = static_cast<std::size_t>(nb_wide);

  auto bin_rows = rows_by_bin(sundays, nb, [&](std::int64_t v) { return ceil_div_wide(static_cast<Wide>(v) - lo, w); });
  const bool label_left = label && *label == "left";
  const bool closed_left = closed && *closed == "left";
  FrequencyBinning out;
  for (std::size_t k = 0; k < nb; ++k) {
    // A bin whose day is no calendar date is left out.
    add_sided_bin(out.bins, day_text, static_cast<Wide>(lo) + static_cast<Wide>(k) * w, w, label_left, closed_left,
                  std::move(bin_rows[k]));
  }
  return out;
}

FrequencyBinning business_day_bins(std::span<const types::IndexLabel> labels) {
  using namespace calendar_bins_local;
  const auto days = row_values(labels, [](const IndexLabel& l) {
    auto day = label_day_number(l);
    if (!day) return day;
    const std::int64_t weekday = weekday_of(*day);
    if (weekday >= 5) *day -= weekday - 4;  // the weekend joins the Friday before
    return day;
  });
  if (!days.any) return failed(FrequencyBinStatus::NoValue);
  const std::int64_t lo = days.lo;
  const std::int64_t hi = days.hi;
  // Weekdays before `day`, counted from the Monday 1970-01-05.
  const auto weekdays_before = [](std::int64_t day) {
    const std::int64_t from_monday = day - 4;
    return 5 * types::floor_div(from_monday, 7) + std::min<std::int64_t>(types::floor_mod(from_monday, 7), 5);
  };
  const std::int64_t base = weekdays_before(lo);
  // Up to kMaxFrequencyBins + 1 weekdays still bin.
  const std::int64_t nb_count = weekdays_before(hi + 1) - base;
  if (nb_count > static_cast<std::int64_t>(kMaxFrequencyBins) + 1) return failed(FrequencyBinStatus::OutOfRange);
  const auto nb = static_cast<std::size_t>(nb_count);

  auto bin_rows = rows_by_bin(days, nb, [&](std::int64_t v) { return weekdays_before(v) - base; });
  FrequencyBinning out;
  FrequencyBins& bins = out.bins;
  bins.bin_labels.reserve(nb);
  bins.rows_by_label.reserve(nb);
  std::size_t k = 0;
  for (std::int64_t day = lo; day <= hi; ++day) {
    if (weekday_of(day) >= 5) continue;
    if (auto text = day_text(day)) {  // days of dates: always a text
      add_stamp(bins, *text);
      add_bin(bins, std::move(*text), std::move(bin_rows[k]));
    }
    ++k;
  }
  return out;
}

FrequencyBinning month_start_bins(std::span<const types::IndexLabel> labels, std::int64_t unit_months,
                                  std::int64_t bin_months) {
  using namespace calendar_bins_local;
  const auto starts = row_values(labels, [&](const IndexLabel& l) -> std::optional<std::int64_t> {
    const auto month = label_to_month_ordinal(l);
    if (!month) return std::nullopt;
    const Wide start = floor_div_wide(*month, unit_months) * unit_months;
    if (!fits_i64(start)) return std::nullopt;
    return static_cast<std::int64_t>(start);
  });
  if (!starts.any) return failed(FrequencyBinStatus::NoValue);
  const std::int64_t lo = starts.lo;
  const Wide z = bin_months;
  const Wide nb_wide = floor_div_wide(static_cast<Wide>(starts.hi) - lo, z) + 1;
  if (nb_wide > static_cast<Wide>(kMaxFrequencyBins)) return failed(FrequencyBinStatus::OutOfRange);
  const auto nb = static_cast<std::size_t>(nb_wide);

  auto bin_rows = rows_by_bin(starts, nb, [&](std::int64_t v) { return floor_div_wide(static_cast<Wide>(v) - lo, z); });
  FrequencyBinning out;
  FrequencyBins& bins = out.bins;
  for (std::size_t k = 0; k < nb; ++k) {
    // lo + k * z never passes hi, so it is a 64-bit month.
    std::string text = first_of_month_label_text(static_cast<std::int64_t>(lo + static_cast<Wide>(k) * z));
    add_stamp(bins, text);
    add_bin(bins, std::move(text), std::move(bin_rows[k]));
  }
  return out;
}

FrequencyBinning month_end_bins(std::span<const types::IndexLabel> labels, std::int64_t unit_months,
                                std::int64_t bin_months, std::optional<std::string_view> closed,
                                std::optional<std::string_view> label) {
  using namespace calendar_bins_local;
  // A run of instants in one day converts once.
  std::int64_t cached_day = 0;
  std::int64_t cached_month = 0;
  bool cached = false;
  const auto months = row_values(labels, [&](const IndexLabel& l) -> std::optional<std::int64_t> {
    if (l.is(IndexLabelKind::Datetime64) && l.as_datetime_ns() != types::kNaT) {
      const std::int64_t day = types::floor_div(l.as_datetime_ns(), types::kNanosPerDay);
      if (!cached || day != cached_day) {
        const types::CivilDate d = types::civil_from_days(day);
        cached_month = *month_ordinal_of(d.year, d.month);
        cached_day = day;
        cached = true;
      }
      return cached_month;
    }
    return label_to_month_ordinal(l);
  });
  if (!months.any) return failed(FrequencyBinStatus::NoValue);
  // The smallest period end: that of the earliest month.
  const Wide lo = floor_div_wide(months.lo, unit_months) * unit_months + (unit_months - 1);
  const Wide z = bin_months;
  // Each row's bin end: lo, or the first lo + k * z at or past its month.
  const auto bin_of = [&](Wide m) -> Wide { return m <= lo ? 0 : ceil_div_wide(m - lo, z); };
  const Wide last_bin = bin_of(months.hi);
  // Up to kMaxFrequencyBins + 1 bins still bin.
  if (last_bin + 1 > static_cast<Wide>(kMaxFrequencyBins) + 1) return failed(FrequencyBinStatus::OutOfRange);
  const auto nb = static_cast<std::size_t>(last_bin + 1);

  auto bin_rows = rows_by_bin(months, nb, bin_of);
  const bool label_left = label && *label == "left";
  const bool closed_left = closed && *closed == "left";
  const auto end_text = [](Wide month) -> std::optional<std::string> {
    if (!fits_i64(month)) return std::nullopt;
    return month_end_label_text(static_cast<std::int64_t>(month));
  };
  FrequencyBinning out;
  for (std::size_t k = 0; k < nb; ++k) {
    // A year beyond 32 bits: the bin and its rows are left out.
    add_sided_bin(out.bins, end_text, lo + static_cast<Wide>(k) * z, z, label_left, closed_left, std::move(bin_rows[k]));
  }
  return out;
}

}  // namespace qv::frame
