#include "index/dt_index_ops.h"
#include "types/number_basics.h"

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cmath>

#include "index/datetime_fields.h"
#include "index/freq_alias.h"
#include "index/index_astype.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/period_ordinals.h"
#include "index/set_ops.h"
#include "index/tz_index.h"
#include "types/calendar.h"

namespace qv::index {

using types::kNaT;

namespace {

constexpr std::int64_t kWeekNs = 7 * types::kNanosPerDay;

std::int64_t ops_saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
  return r;
}

std::int64_t ops_saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}

// The non-NaT values of labels of one kind.
std::vector<std::int64_t> present_values(const Index& index, IndexLabelKind kind) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index_values_slice(index)) {
    if (!l.is(kind)) continue;
    const std::int64_t v = kind == IndexLabelKind::Datetime64 ? l.as_datetime_ns() : l.as_timedelta_ns();
    if (v != kNaT) out.push_back(v);
  }
  return out;
}

// NaT for labels of another kind.
std::vector<std::int64_t> kind_values(std::span<const IndexLabel> labels, IndexLabelKind kind) {
  std::vector<std::int64_t> out(labels.size(), kNaT);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (l.is(kind)) out[i] = kind == IndexLabelKind::Datetime64 ? l.as_datetime_ns() : l.as_timedelta_ns();
  }
  return out;
}

std::optional<std::int64_t> min_of(const std::vector<std::int64_t>& v) {
  if (v.empty()) return std::nullopt;
  return *std::min_element(v.begin(), v.end());
}
std::optional<std::int64_t> max_of(const std::vector<std::int64_t>& v) {
  if (v.empty()) return std::nullopt;
  return *std::max_element(v.begin(), v.end());
}
std::optional<std::int64_t> mean_of(const std::vector<std::int64_t>& v) {
  if (v.empty()) return std::nullopt;
  __int128 sum = 0;
  for (std::int64_t x : v) sum += x;
  return static_cast<std::int64_t>(sum / static_cast<__int128>(v.size()));  // truncates toward zero
}
std::optional<double> var_of(const std::vector<std::int64_t>& v) {
  if (v.size() < 2) return std::nullopt;
  const double n = static_cast<double>(v.size());
  double sum = 0.0;
  for (std::int64_t x : v) sum += static_cast<double>(x);
  const double mean = sum / n;
  double ss = 0.0;
  for (std::int64_t x : v) {
    const double d = static_cast<double>(x) - mean;
    ss += d * d;
  }
  return ss / (n - 1.0);
}
std::optional<std::int64_t> std_of(const std::vector<std::int64_t>& v) {
  const std::optional<double> var = var_of(v);
  if (!var) return std::nullopt;
  const double s = std::sqrt(*var);
  if (std::isnan(s)) return 0;
  if (s >= types::kTwoPow63) return INT64_MAX;
  return static_cast<std::int64_t>(s);
}

std::vector<std::int64_t> checked_positions(std::span<const std::uint64_t> positions, std::uint64_t n) {
  std::vector<std::int64_t> out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] >= n) throw IndexEngineError::out_of_bounds(positions[i], n);
    out[i] = static_cast<std::int64_t>(positions[i]);
  }
  return out;
}

Index with_name_of(const Index& source, Index out) {
  if (source.name()) out.set_name(source.name());
  return out;
}

std::vector<std::uint8_t> membership(const Index& index, std::span<const std::int64_t> values,
                                     IndexLabelKind kind) {
  const absl::flat_hash_set<std::int64_t> set(values.begin(), values.end());
  const std::span<const IndexLabel> labels = index_values_slice(index);
  std::vector<std::uint8_t> out(labels.size(), 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (!l.is(kind)) continue;
    const std::int64_t v = kind == IndexLabelKind::Datetime64 ? l.as_datetime_ns() : l.as_timedelta_ns();
    out[i] = set.contains(v) ? 1 : 0;
  }
  return out;
}

Index shift_values(const Index& index, std::int64_t periods, std::int64_t step, IndexLabelKind kind) {
  const std::int64_t delta = ops_saturating_mul(periods, step);
  std::vector<std::int64_t> v = kind_values(index_values_slice(index), kind);
  for (std::int64_t& x : v)
    if (x != kNaT) x = ops_saturating_add(x, delta);
  if (kind == IndexLabelKind::Datetime64) {
    Index out = with_name_of(index, index_from_datetime_ns(std::move(v)));
    out.set_tz(index.tz());
    out.set_freq(index.freq());
    return out;
  }
  return with_name_of(index, index_from_timedelta_ns(std::move(v)));
}

Index require_timedelta_only(Index index) {
  if ((index_label_kinds(index) & ~kKindTimedelta64) != 0) {
    throw IndexEngineError::invalid_argument(
        fmt::format("{} requires homogeneous {} labels", "TimedeltaIndex", "TimedeltaIndex"));
  }
  return index;
}

// The Datetime64 values of a set-operation side, NaT included.
std::vector<std::int64_t> set_side_values(const Index& index) {
  if (const auto* r = index.labels().source_as<DatetimeRangeSource>()) {
    std::vector<std::int64_t> out(r->len);
    for (std::uint64_t i = 0; i < r->len; ++i) out[i] = r->start + static_cast<std::int64_t>(i) * r->step;
    return out;
  }
  return datetime_label_values(index_values_slice(index));
}

Index combined_result(const Index& self, const Index& other, std::vector<std::int64_t> values) {
  Index out = index_from_datetime_ns(std::move(values));
  out.set_name(index_shared_name(self, other));
  out.set_tz(combined_tz(self, other));
  out.set_freq(index_inferred_freq(out));
  return out;
}

}  // namespace

// ---- DatetimeIndex ----

Index datetime_index_round_mode(const Index& index, std::string_view freq, RoundMode mode) {
  const std::int64_t step = parse_rounding_freq(freq, "DatetimeIndex rounding");
  const LocalDatetimeLabels wall = datetime_labels_local(index);
  Index out = with_name_of(index, index_from_datetime_ns(rounded_datetime_values(wall.labels(), step, mode)));
  if (index.tz()) out = index_tz_localize(out, *index.tz());
  return out;
}

std::vector<std::int64_t> datetime_indexer_at_time(const Index& index, std::string_view time) {
  const std::int64_t t = parse_time_of_day(time, "DatetimeIndex.indexer_at_time");
  return positions_at_time(datetime_labels_local(index).labels(), t);
}

std::vector<std::int64_t> datetime_indexer_between_time(const Index& index, std::string_view start,
                                                        std::string_view end, bool include_start,
                                                        bool include_end) {
  const std::int64_t s = parse_time_of_day(start, "DatetimeIndex.indexer_between_time start_time");
  const std::int64_t e = parse_time_of_day(end, "DatetimeIndex.indexer_between_time end_time");
  return positions_between_time(datetime_labels_local(index).labels(), s, e, include_start, include_end);
}

// Fields run on the typed wall-clock values, not on labels.
OptionalI32Values datetime_index_year(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Year);
}
OptionalI32Values datetime_index_month(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Month);
}
OptionalI32Values datetime_index_day(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Day);
}
OptionalI32Values datetime_index_hour(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Hour);
}
OptionalI32Values datetime_index_minute(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Minute);
}
OptionalI32Values datetime_index_second(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Second);
}
OptionalI32Values datetime_index_microsecond(const Index& i) {
  return calendar_field_values(datetime_local_ns_values(i), CalendarField::Microsecond);
}
std::vector<std::optional<std::string>> datetime_index_month_name(const Index& i) {
  return labels_month_name(datetime_labels_local(i).labels());
}
std::vector<std::optional<std::string>> datetime_index_day_name(const Index& i) {
  return labels_day_name(datetime_labels_local(i).labels());
}
std::vector<std::optional<IsoCalendar>> datetime_index_isocalendar(const Index& i) {
  return labels_isocalendar(datetime_labels_local(i).labels());
}

std::vector<std::optional<std::string>> datetime_index_strftime(const Index& index, std::string_view format) {
  const std::optional<std::string_view> zone =
      index.tz() ? std::optional<std::string_view>(*index.tz()) : std::nullopt;
  return formatted_datetime_values(index_values_slice(index), format, zone);
}

Index datetime_index_difference(const Index& self, const Index& other) {
  const std::vector<std::int64_t> a = set_side_values(self);
  const std::vector<std::int64_t> b = set_side_values(other);
  Index out = with_name_of(self, index_from_datetime_ns(int64_filter_distinct(a, b, false)));
  out.set_tz(combined_tz(self, other));
  return out;
}

Index datetime_index_intersection(const Index& self, const Index& other) {
  const std::vector<std::int64_t> a = set_side_values(self);
  const std::vector<std::int64_t> b = set_side_values(other);
  return combined_result(self, other, int64_filter_distinct(a, b, true));
}

Index datetime_index_union(const Index& self, const Index& other, UnionSort sort) {
  if (sort == UnionSort::None) {
    if (index_is_empty(other) || index_equals(self, other)) return index_clone(self);
    if (index_is_empty(self)) return index_clone(other);
  }
  const std::vector<std::int64_t> a = set_side_values(self);
  const std::vector<std::int64_t> b = set_side_values(other);
  std::vector<std::int64_t> values;
  values.reserve(a.size() + b.size());
  absl::flat_hash_set<std::int64_t> seen;
  seen.reserve(a.size() + b.size());
  for (const auto* side : {&a, &b})
    for (std::int64_t v : *side)
      if (seen.insert(v).second) values.push_back(v);
  if (sort != UnionSort::False) std::sort(values.begin(), values.end());
  return combined_result(self, other, std::move(values));
}

Index datetime_index_drop_duplicates(const Index& index) {
  return require_datetime_labels(index_drop_duplicates(index, DuplicateKeep::First));
}

Index datetime_index_unique(const Index& index) {
  if (index.stored_range_span().has_value() || !index_has_duplicates(index)) return index_clone(index);
  return require_datetime_labels(index_unique(index));
}

Index datetime_index_take(const Index& index, std::span<const std::uint64_t> positions) {
  const std::vector<std::int64_t> pos = checked_positions(positions, index_len(index));
  Index out =
      with_name_of(index, index_from_datetime_ns(gathered_datetime_values(index_values_slice(index), positions)));
  out.set_tz(index.tz());
  out.set_freq(freq_after_take(index.freq(), pos));
  return out;
}

Index datetime_index_shift(const Index& index, std::int64_t periods, std::int64_t step_ns) {
  return shift_values(index, periods, step_ns, IndexLabelKind::Datetime64);
}

Index datetime_index_diff(const Index& index, std::int64_t periods) {
  const std::vector<std::int64_t> v = kind_values(index_values_slice(index), IndexLabelKind::Datetime64);
  const std::uint64_t n = v.size();
  std::vector<std::optional<std::int64_t>> out(n);
  const auto sub = [](std::int64_t a, std::int64_t b) -> std::optional<std::int64_t> {
    std::int64_t r;
    if (a == kNaT || b == kNaT || __builtin_sub_overflow(a, b, &r) || r == kNaT) return std::nullopt;
    return r;
  };
  const std::uint64_t mag =
      periods < 0 ? 0 - static_cast<std::uint64_t>(periods) : static_cast<std::uint64_t>(periods);
  if (periods == 0) {
    for (std::uint64_t i = 0; i < n; ++i)
      if (v[i] != kNaT) out[i] = 0;
  } else if (mag < n) {
    if (periods > 0) {
      for (std::uint64_t i = mag; i < n; ++i) out[i] = sub(v[i], v[i - mag]);
    } else {
      for (std::uint64_t i = 0; i + mag < n; ++i) out[i] = sub(v[i], v[i + mag]);
    }
  }
  return timedelta_index_from_optional(std::move(out), index.name());
}

std::vector<std::uint8_t> datetime_index_isin(const Index& index, std::span<const std::int64_t> values) {
  return membership(index, values, IndexLabelKind::Datetime64);
}

std::optional<std::int64_t> datetime_index_mean(const Index& i) {
  return mean_of(present_values(i, IndexLabelKind::Datetime64));
}
std::optional<std::int64_t> datetime_index_min(const Index& i) {
  return min_of(present_values(i, IndexLabelKind::Datetime64));
}
std::optional<std::int64_t> datetime_index_max(const Index& i) {
  return max_of(present_values(i, IndexLabelKind::Datetime64));
}
std::optional<std::int64_t> datetime_index_std(const Index& i) {
  return std_of(present_values(i, IndexLabelKind::Datetime64));
}
std::optional<double> datetime_index_var(const Index& i) {
  return var_of(present_values(i, IndexLabelKind::Datetime64));
}

Index datetime_index_normalize(const Index& index) {
  std::vector<std::int64_t> v = datetime_local_ns_values(index);
  for (std::int64_t& x : v)
    if (x != kNaT) x = round_to_multiple(x, types::kNanosPerDay, RoundMode::Floor);
  Index out = with_name_of(index, index_from_datetime_ns(std::move(v)));
  out.set_freq(index_inferred_freq(out));
  if (index.tz()) out = index_tz_localize(out, *index.tz());
  return out;
}

PeriodIndexData datetime_index_to_period(const Index& index, std::string_view freq) {
  const std::optional<PeriodFreq> f = parse_period_freq(freq);
  if (!f) throw IndexEngineError::invalid_argument(fmt::format("to_period: unsupported frequency '{}'", freq));
  PeriodIndexData out;
  out.periods = labels_to_periods(datetime_labels_local(index).labels(), *f);
  out.name = index.name();
  out.freq = *f;
  return out;
}

// ---- TimedeltaIndex ----

Index timedelta_index_round_mode(const Index& index, std::string_view freq, RoundMode mode) {
  const std::int64_t step = parse_rounding_freq(freq, "TimedeltaIndex rounding");
  return with_name_of(index,
                      index_from_timedelta_ns(rounded_timedelta_values(index_values_slice(index), step, mode)));
}

Index require_timedelta_labels(Index index) { return require_timedelta_only(std::move(index)); }

std::optional<std::string> timedelta_index_inferred_freq(const Index& index) {
  const LeadingTimedeltas lead = leading_timedelta_values(index_values_slice(index));
  const std::vector<std::int64_t>& v = lead.values;
  if (lead.stopped || v.size() < 3) return std::nullopt;
  std::int64_t d = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    std::int64_t step;
    if (__builtin_sub_overflow(v[i], v[i - 1], &step)) return std::nullopt;
    if (i == 1) {
      d = step;
    } else if (step != d) {
      return std::nullopt;
    }
  }
  if (d == 0) return std::nullopt;
  if (d % kWeekNs == 0) {
    const std::int64_t wd = types::floor_mod(types::split_day(v.front()).days + 3, 7);
    return format_freq_multiplier(d / kWeekNs, fmt::format("W-{}", types::kWeekdayCodes[wd]));
  }
  for (std::uint8_t u = 0; u <= static_cast<std::uint8_t>(TickUnit::Nano); ++u) {
    const TickUnit unit = static_cast<TickUnit>(u);
    const std::int64_t nanos = tick_unit_nanos(unit);
    if (d % nanos == 0) return format_freq_multiplier(d / nanos, tick_unit_code(unit));
  }
  return std::nullopt;
}

std::vector<std::optional<double>> timedelta_index_total_seconds(const Index& index) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  std::vector<std::optional<double>> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const IndexLabel& l = labels[i];
    if (l.is(IndexLabelKind::Timedelta64) && l.as_timedelta_ns() != kNaT)
      out[i] = static_cast<double>(l.as_timedelta_ns()) / 1e9;
  }
  return out;
}

Index timedelta_index_drop_duplicates(const Index& index) {
  return require_timedelta_only(index_drop_duplicates(index, DuplicateKeep::First));
}

Index timedelta_index_unique(const Index& index) { return require_timedelta_only(index_unique(index)); }

Index timedelta_index_take(const Index& index, std::span<const std::uint64_t> positions) {
  const std::vector<std::int64_t> pos = checked_positions(positions, index_len(index));
  Index out =
      with_name_of(index, index_from_timedelta_ns(gathered_timedelta_values(index_values_slice(index), positions)));
  out.set_freq(freq_after_take(index.freq(), pos));
  return out;
}

Index timedelta_index_shift(const Index& index, std::int64_t periods, std::int64_t step_ns) {
  return shift_values(index, periods, step_ns, IndexLabelKind::Timedelta64);
}

std::vector<std::uint8_t> timedelta_index_isin(const Index& index, std::span<const std::int64_t> values) {
  return membership(index, values, IndexLabelKind::Timedelta64);
}

std::optional<std::int64_t> timedelta_index_mean(const Index& i) {
  return mean_of(present_values(i, IndexLabelKind::Timedelta64));
}
std::optional<std::int64_t> timedelta_index_min(const Index& i) {
  return min_of(present_values(i, IndexLabelKind::Timedelta64));
}
std::optional<std::int64_t> timedelta_index_max(const Index& i) {
  return max_of(present_values(i, IndexLabelKind::Timedelta64));
}
std::optional<std::int64_t> timedelta_index_median(const Index& i) {
  std::vector<std::int64_t> v = present_timedelta_values(index_values_slice(i));
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  if (v.size() % 2 == 1) return v[mid];
  const __int128 sum = static_cast<__int128>(v[mid - 1]) + v[mid];
  return static_cast<std::int64_t>(sum / 2);
}
std::optional<std::int64_t> timedelta_index_std(const Index& i) {
  return std_of(present_values(i, IndexLabelKind::Timedelta64));
}
std::optional<double> timedelta_index_var(const Index& i) {
  return var_of(present_values(i, IndexLabelKind::Timedelta64));
}

std::vector<std::int64_t> timedelta_index_values(const Index& index) {
  return kind_values(index_values_slice(index), IndexLabelKind::Timedelta64);
}

std::vector<std::optional<std::int64_t>> timedelta_index_optional_values(const Index& index) {
  const std::vector<std::int64_t> v = timedelta_index_values(index);
  std::vector<std::optional<std::int64_t>> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != kNaT) out[i] = v[i];
  return out;
}

}  // namespace qv::index
