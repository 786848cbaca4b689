#include "frame/groupby/frequency_bins.h"

#include <fmt/format.h>

#include "frame/groupby/calendar_bins.h"
#include "frame/groupby/frequency_bin_common.h"
#include "frame/groupby/frequency_labels.h"
#include "types/calendar.h"

namespace qv::frame {

namespace {
namespace frequency_bins_local {

using types::IndexLabel;
using frequency_bin_common::Wide;
using frequency_bin_common::kWideI64Min;
using frequency_bin_common::kWideI64Max;
using frequency_bin_common::floor_div_wide;
using frequency_bin_common::floor_mod_wide;
using frequency_bin_common::failed;
using frequency_bin_common::row_values;

std::optional<FrequencyRule> month_rule(FrequencyUnitKind kind, std::int64_t n, std::int64_t unit_months) {
  FrequencyRule r;
  r.kind = kind;
  r.count = n;
  r.unit_months = unit_months;
  if (__builtin_mul_overflow(n, unit_months, &r.bin_size)) return std::nullopt;
  return r;
}

std::optional<FrequencyRule> fixed_rule(std::int64_t n, std::int64_t unit_ns, bool daily) {
  FrequencyRule r;
  r.kind = FrequencyUnitKind::Fixed;
  r.count = n;
  r.daily = daily;
  if (__builtin_mul_overflow(n, unit_ns, &r.bin_size)) return std::nullopt;
  return r;
}

// The edge text: the date form for daily rules at midnight, else the date-time form.
std::string edge_text(std::int64_t ns, bool daily) {
  const types::DaySplit split = types::split_day(ns);
  if (daily && split.nanos_of_day == 0) {
    const types::CivilDate d = types::civil_from_days(split.days);
    return date_label_text(d.year, d.month, d.day);
  }
  return datetime_label_text(ns);
}

// Days and shorter units: bins of `step` ns from an edge set by the origin.
FrequencyBinning fixed_bins(std::span<const IndexLabel> labels, std::int64_t step_ns, bool daily,
                            std::optional<std::string_view> closed, std::optional<std::string_view> label,
                            std::optional<std::string_view> origin) {
  const auto instants = row_values(labels, [](const IndexLabel& l) { return label_to_timestamp_ns(l); });
  if (!instants.any) return failed(FrequencyBinStatus::NoValue);
  const std::int64_t at = instants.lo;
  const std::int64_t last = instants.hi;

  const Wide step = step_ns;
  const bool origin_is_end = origin && (*origin == "end" || *origin == "end_day");
  const auto side_right = [&](std::optional<std::string_view> text) {
    if (text && *text == "right") return true;
    if (text && *text == "left") return false;
    return origin_is_end;
  };
  const bool closed_right = side_right(closed);
  const bool label_right = side_right(label);
  const Wide c = closed_right ? 0 : 1;
  const Wide midnight_of_at = static_cast<Wide>(types::floor_div(at, types::kNanosPerDay)) * types::kNanosPerDay;

  Wide o = midnight_of_at;
  if (origin) {
    const std::string_view name = *origin;
    if (name == "epoch") {
      o = 0;
    } else if (name == "start") {
      o = at;
    } else if (name == "start_day") {
      o = midnight_of_at;
    } else if (name == "end") {
      o = static_cast<Wide>(last) - (floor_div_wide(static_cast<Wide>(last) - at, step) + c) * step;
    } else if (name == "end_day") {
      const types::DaySplit split = types::split_day(last);
      const Wide e = split.nanos_of_day == 0 ? static_cast<Wide>(last)
                                             : (static_cast<Wide>(split.days) + 1) * types::kNanosPerDay;
      o = e - (floor_div_wide(e - at, step) + c) * step;
    } else if (const auto ns = label_to_timestamp_ns(IndexLabel::utf8(std::string(name)))) {
      o = *ns;
    }
  }

  const Wide r = floor_mod_wide(static_cast<Wide>(at) - o, step);
  const Wide s = floor_mod_wide(static_cast<Wide>(last) - o, step);
  Wide first = static_cast<Wide>(at) - r;
  Wide end = static_cast<Wide>(last) + (step - s);
  if (closed_right) {
    if (r == 0) first = static_cast<Wide>(at) - step;
    if (s == 0) end = last;
  }
  // Edges are instants: none may leave the 64-bit range (or fall on NaT).
  if (first <= kWideI64Min || end > kWideI64Max) return failed(FrequencyBinStatus::OutOfRange);
  const Wide nb_wide = (end - first) / step;
  if (nb_wide == 0 || nb_wide > static_cast<Wide>(kMaxFrequencyBins)) return failed(FrequencyBinStatus::OutOfRange);
  const auto nb = static_cast<std::size_t>(nb_wide);

  std::vector<std::string> edges;
  edges.reserve(nb + 1);
  for (std::size_t k = 0; k <= nb; ++k) {
    edges.push_back(edge_text(static_cast<std::int64_t>(first + static_cast<Wide>(k) * step), daily));
  }

  std::vector<std::vector<std::uint64_t>> bin_rows(nb);
  for (std::size_t i = 0; i < instants.values.size(); ++i) {
    if (!instants.present[i]) continue;
    const Wide offset = static_cast<Wide>(instants.values[i]) - first - (closed_right ? 1 : 0);
    const Wide bin = floor_div_wide(offset, step);
    if (bin < 0 || bin >= nb_wide) continue;
    bin_rows[static_cast<std::size_t>(bin)].push_back(i);
  }

  FrequencyBinning out;
  FrequencyBins& bins = out.bins;
  bins.bin_labels.reserve(nb);
  bins.bin_stamps.reserve(nb);
  bins.rows_by_label.reserve(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    const std::size_t label_edge = label_right ? k + 1 : k;
    const std::size_t stamp_edge = closed_right ? k + 1 : k;
    bins.bin_labels.push_back(edges[label_edge]);
    bins.bin_stamps.emplace_back(edges[stamp_edge],
                                 static_cast<std::int64_t>(first + static_cast<Wide>(stamp_edge) * step));
    bins.rows_by_label.emplace(edges[label_edge], std::move(bin_rows[k]));
  }
  return out;
}

}  // namespace frequency_bins_local
}  // namespace

std::optional<FrequencyRule> read_frequency_rule(std::string_view rule) {
  using namespace frequency_bins_local;
  std::int64_t n = 1;
  std::string unit;
  if (auto parts = split_frequency_rule(rule)) {
    n = parts->count;
    unit = std::move(parts->unit);
  } else {
    unit = std::string(rule);
  }
  // Calendar units and "D" are case-sensitive: "MS" is month start, "ms" milliseconds.
  if (unit == "A" || unit == "Y" || unit == "YE") return month_rule(FrequencyUnitKind::MonthEnd, n, 12);
  if (unit == "Q" || unit == "QE") return month_rule(FrequencyUnitKind::MonthEnd, n, 3);
  if (unit == "M" || unit == "ME") return month_rule(FrequencyUnitKind::MonthEnd, n, 1);
  if (unit == "MS") return month_rule(FrequencyUnitKind::MonthStart, n, 1);
  if (unit == "QS") return month_rule(FrequencyUnitKind::MonthStart, n, 3);
  if (unit == "YS" || unit == "AS") return month_rule(FrequencyUnitKind::MonthStart, n, 12);
  if (unit == "B") {
    if (n != 1) return std::nullopt;
    FrequencyRule r;
    r.kind = FrequencyUnitKind::BusinessDay;
    r.bin_size = 1;
    return r;
  }
  if (unit == "W") {
    FrequencyRule r;
    r.kind = FrequencyUnitKind::Weekly;
    r.count = n;
    if (__builtin_mul_overflow(n, std::int64_t{7}, &r.bin_size)) return std::nullopt;
    return r;
  }
  if (unit == "D") return fixed_rule(n, types::kNanosPerDay, true);
  std::string lower = unit;
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (lower == "h") return fixed_rule(n, types::kNanosPerHour, false);
  if (lower == "t" || lower == "min") return fixed_rule(n, types::kNanosPerMinute, false);
  if (lower == "s") return fixed_rule(n, types::kNanosPerSecond, false);
  if (lower == "l" || lower == "ms") return fixed_rule(n, 1'000'000, false);
  if (lower == "u" || lower == "us") return fixed_rule(n, 1'000, false);
  if (lower == "n" || lower == "ns") return fixed_rule(n, 1, false);
  return std::nullopt;
}

FrequencyBinning frequency_binning(std::span<const types::IndexLabel> labels, std::string_view rule,
                                   std::optional<std::string_view> closed, std::optional<std::string_view> label,
                                   std::optional<std::string_view> origin) {
  using namespace frequency_bins_local;
  const auto read = read_frequency_rule(rule);
  if (!read) return failed(FrequencyBinStatus::UnknownRule);
  switch (read->kind) {
    case FrequencyUnitKind::Fixed: return fixed_bins(labels, read->bin_size, read->daily, closed, label, origin);
    case FrequencyUnitKind::Weekly: return weekly_bins(labels, read->bin_size, closed, label);
    case FrequencyUnitKind::BusinessDay: return business_day_bins(labels);
    case FrequencyUnitKind::MonthStart: return month_start_bins(labels, read->unit_months, read->bin_size);
    case FrequencyUnitKind::MonthEnd: return month_end_bins(labels, read->unit_months, read->bin_size, closed, label);
  }
  return failed(FrequencyBinStatus::UnknownRule);
}

FrequencyBins factorize_group_keys(std::span<const types::IndexLabel> labels, std::string_view rule,
                                   std::optional<std::string_view> closed, std::optional<std::string_view> label,
                                   std::optional<std::string_view> origin) {
  return frequency_binning(labels, rule, closed, label, origin).bins;
}

RowBinLabels bin_label_per_row(std::span<const types::IndexLabel> labels, std::string_view rule) {
  FrequencyBinning binning = frequency_binning(labels, rule, std::nullopt, std::nullopt, std::nullopt);
  RowBinLabels out;
  out.status = binning.status;
  out.labels.resize(labels.size());
  for (const auto& [text, rows] : binning.bins.rows_by_label) {
    const types::IndexLabel bin_label = parse_datetime_text_ns(text);
    for (const std::uint64_t row : rows) {
      if (row < out.labels.size()) out.labels[row] = bin_label;
    }
  }
  return out;
}

std::string first_of_month_label_text(std::int64_t month_ordinal) {
  const std::int64_t year = types::floor_div(month_ordinal, 12);
  const auto month = static_cast<std::uint32_t>(types::floor_mod(month_ordinal, 12) + 1);
  return date_label_text(year, month, 1);
}

std::string datetime_label_text(std::int64_t ns) {
  const types::DaySplit split = types::split_day(ns);
  const types::CivilDate d = types::civil_from_days(split.days);
  const std::int64_t clock = split.nanos_of_day;
  const std::int64_t seconds = clock / types::kNanosPerSecond;
  const std::int64_t sub = clock % types::kNanosPerSecond;
  std::string out = fmt::format("{}T{:02}:{:02}:{:02}", date_label_text(d.year, d.month, d.day), seconds / 3600,
                                seconds / 60 % 60, seconds % 60);
  if (sub == 0) return out;
  if (sub % 1'000'000 == 0) return out + fmt::format(".{:03}", sub / 1'000'000);
  if (sub % 1'000 == 0) return out + fmt::format(".{:06}", sub / 1'000);
  return out + fmt::format(".{:09}", sub);
}

}  // namespace qv::frame
