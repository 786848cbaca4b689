#include "index/datetime_kernels.h"

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/calendar.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"
#include "types/timestamp_text.h"
#include "types/zone.h"

namespace qv::index {

using types::kNaT;

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;
using types::kNanosPerSecond;

namespace {

// The datetime value of a label, or NaT for a NaT Null and for other kinds.
inline std::int64_t datetime_or_nat(const IndexLabel& l) {
  return l.is(IndexLabelKind::Datetime64) ? l.as_datetime_ns() : kNaT;
}
inline std::int64_t timedelta_or_nat(const IndexLabel& l) {
  return l.is(IndexLabelKind::Timedelta64) ? l.as_timedelta_ns() : kNaT;
}

std::vector<std::int64_t> datetime_or_nat_values(std::span<const IndexLabel> labels) {
  std::vector<std::int64_t> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) out[i] = datetime_or_nat(labels[i]);
  return out;
}

bool datetimes_only(const Index& index) {
  if (index.labels().source_as<DatetimeRangeSource>()) return true;
  return (index_label_kinds(index) & ~(kKindDatetime64 | kKindNaTNull)) == 0;
}

inline std::int64_t time_of_day(std::int64_t ns) { return floor_mod(ns, kNanosPerDay); }

inline std::int64_t saturating_mul(std::int64_t q, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(q, b, &r)) return (q < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
  return r;
}

// Reads 1 or 2 digits; none when there is no digit.
std::optional<std::int64_t> read_two_digits(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  std::int64_t v = 0;
  while (i < s.size() && i - start < 2 && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  if (i == start) return std::nullopt;
  return v;
}

std::optional<std::int64_t> read_time_of_day(std::string_view s) {
  std::size_t i = 0;
  auto h = read_two_digits(s, i);
  if (!h || *h > 23 || i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  auto m = read_two_digits(s, i);
  if (!m || *m > 59) return std::nullopt;
  std::int64_t secs = *h * 3600 + *m * 60;
  std::int64_t frac = 0;
  if (i < s.size()) {
    if (s[i] != ':') return std::nullopt;
    ++i;
    auto sec = read_two_digits(s, i);
    // A leap second is refused: the time of day stays below one day.
    if (!sec || *sec > 59) return std::nullopt;
    secs += *sec;
    if (i < s.size()) {
      if (s[i] != '.') return std::nullopt;
      ++i;
      std::size_t digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (digits == 9) return std::nullopt;
        frac = frac * 10 + (s[i++] - '0');
        ++digits;
      }
      if (digits == 0 || i != s.size()) return std::nullopt;
      for (; digits < 9; ++digits) frac *= 10;
    }
  }
  return secs * kNanosPerSecond + frac;
}


OptionalI32Values label_field(std::span<const IndexLabel> labels, CalendarField field) {
  const std::vector<std::int64_t> ns = datetime_or_nat_values(labels);
  return calendar_field_values(ns, field);
}

}  // namespace

void check_tz_join(const Index& left, const Index& right) {
  if (left.tz().has_value() == right.tz().has_value()) return;
  if (!datetimes_only(left) || !datetimes_only(right)) return;
  if (index_is_empty(left) || index_is_empty(right)) return;
  throw IndexEngineError::time_zone_mismatch("Cannot join tz-naive with tz-aware DatetimeIndex");
}

std::int64_t round_to_multiple(std::int64_t a, std::int64_t b, RoundMode mode) {
  QV_CHECK(b >= 1, "rounding step must be positive");
  const std::int64_t q = floor_div(a, b);
  const std::int64_t r = floor_mod(a, b);
  switch (mode) {
    case RoundMode::Floor: return saturating_mul(q, b);
    case RoundMode::Ceil: return r == 0 ? a : saturating_add(a, b - r);
    case RoundMode::Round: {
      if (r == 0) return a;
      // 2r compared as r against b - r: no overflow for any step.
      const bool up = r > b - r || (r == b - r && (q & 1) != 0);
      if (!up) return saturating_mul(q, b);
      return q == INT64_MAX ? INT64_MAX : saturating_mul(q + 1, b);
    }
  }
  QV_PANIC("unknown rounding mode");
}

std::int64_t parse_time_of_day(std::string_view text, std::string_view label) {
  if (auto v = read_time_of_day(types::trim_white_space(text))) return *v;
  throw IndexEngineError::invalid_argument(
      fmt::format("{}: invalid time {}; expected HH:MM, HH:MM:SS, or fractional seconds", label,
                  types::debug_quoted_text(text)));
}

std::vector<std::int64_t> positions_at_time(std::span<const IndexLabel> labels, std::int64_t time_ns) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v != kNaT && time_of_day(v) == time_ns) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::vector<std::int64_t> positions_between_time(std::span<const IndexLabel> labels, std::int64_t start_ns,
                                                 std::int64_t end_ns, bool include_start, bool include_end) {
  std::vector<std::int64_t> out;
  const bool wraps = end_ns < start_ns;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v == kNaT) continue;
    const std::int64_t t = time_of_day(v);
    const bool lower = include_start ? t >= start_ns : t > start_ns;
    const bool upper = include_end ? t <= end_ns : t < end_ns;
    if (wraps ? (lower || upper) : (lower && upper)) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

// ---- calendar fields ----

void calendar_field_into(std::span<const std::int64_t> ns, CalendarField field,
                         std::span<std::optional<std::int32_t>> out) {
  QV_CHECK(out.size() == ns.size(), "field output length");
  // One switch per call, a tight loop per field.
  const auto run = [&](auto f) {
    for (std::size_t i = 0; i < ns.size(); ++i) {
      const std::int64_t v = ns[i];
      if (v == kNaT) {
        out[i] = std::nullopt;
      } else {
        out[i] = f(v);
      }
    }
  };
  switch (field) {
    case CalendarField::Year:
      run([](std::int64_t v) {
        return static_cast<std::int32_t>(types::civil_from_days(types::split_day(v).days).year);
      });
      break;
    case CalendarField::Month:
      run([](std::int64_t v) {
        return static_cast<std::int32_t>(types::civil_from_days(types::split_day(v).days).month);
      });
      break;
    case CalendarField::Day:
      run([](std::int64_t v) {
        return static_cast<std::int32_t>(types::civil_from_days(types::split_day(v).days).day);
      });
      break;
    case CalendarField::Hour:
      run([](std::int64_t v) { return static_cast<std::int32_t>(time_of_day(v) / types::kNanosPerHour); });
      break;
    case CalendarField::Minute:
      run([](std::int64_t v) {
        return static_cast<std::int32_t>((time_of_day(v) / types::kNanosPerMinute) % 60);
      });
      break;
    case CalendarField::Second:
      run([](std::int64_t v) { return static_cast<std::int32_t>((time_of_day(v) / kNanosPerSecond) % 60); });
      break;
    case CalendarField::Microsecond:
      run([](std::int64_t v) { return static_cast<std::int32_t>(floor_mod(v, kNanosPerSecond) / 1000); });
      break;
  }
}

OptionalI32Values calendar_field_values(std::span<const std::int64_t> ns, CalendarField field) {
  OptionalI32Values out(ns.size());
  calendar_field_into(ns, field, out);
  return out;
}

IsoCalendar iso_calendar_of_ns(std::int64_t ns) {
  const std::int64_t days = types::split_day(ns).days;
  const std::int64_t wd = floor_mod(days + 3, 7);  // Monday 0; 1970-01-01 was a Thursday
  const std::int64_t thursday = days - wd + 3;
  const std::int64_t iso_year = types::civil_from_days(thursday).year;
  const std::int64_t week = (thursday - types::days_from_civil(iso_year, 1, 1)) / 7 + 1;
  return {static_cast<std::int32_t>(iso_year), static_cast<std::int32_t>(week), static_cast<std::int32_t>(wd + 1)};
}

OptionalI32Values labels_year(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Year); }
OptionalI32Values labels_month(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Month); }
OptionalI32Values labels_day(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Day); }
OptionalI32Values labels_hour(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Hour); }
OptionalI32Values labels_minute(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Minute); }
OptionalI32Values labels_second(std::span<const IndexLabel> l) { return label_field(l, CalendarField::Second); }
OptionalI32Values labels_microsecond(std::span<const IndexLabel> l) {
  return label_field(l, CalendarField::Microsecond);
}

std::vector<std::optional<IsoCalendar>> labels_isocalendar(std::span<const IndexLabel> labels) {
  std::vector<std::optional<IsoCalendar>> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v != kNaT) out[i] = iso_calendar_of_ns(v);
  }
  return out;
}

std::vector<std::optional<std::string>> labels_month_name(std::span<const IndexLabel> labels) {
  std::vector<std::optional<std::string>> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v != kNaT) out[i] = std::string(types::kMonthNames[types::civil_from_days(types::split_day(v).days).month - 1]);
  }
  return out;
}

std::vector<std::optional<std::string>> labels_day_name(std::span<const IndexLabel> labels) {
  std::vector<std::optional<std::string>> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v != kNaT) out[i] = std::string(types::kWeekdayNames[floor_mod(types::split_day(v).days + 3, 7)]);
  }
  return out;
}

// ---- collecting loops ----

std::vector<std::int64_t> datetime_label_values(std::span<const IndexLabel> labels) {
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels)
    if (l.is(IndexLabelKind::Datetime64)) out.push_back(l.as_datetime_ns());
  return out;
}

std::vector<std::int64_t> present_timedelta_values(std::span<const IndexLabel> labels) {
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels)
    if (l.is(IndexLabelKind::Timedelta64) && l.as_timedelta_ns() != kNaT) out.push_back(l.as_timedelta_ns());
  return out;
}

LeadingTimedeltas leading_timedelta_values(std::span<const IndexLabel> labels) {
  LeadingTimedeltas out;
  out.values.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Timedelta64) || l.as_timedelta_ns() == kNaT) {
      out.stopped = true;
      break;
    }
    out.values.push_back(l.as_timedelta_ns());
  }
  return out;
}

std::vector<std::int64_t> gathered_datetime_values(std::span<const IndexLabel> labels,
                                                   std::span<const std::uint64_t> positions) {
  std::vector<std::int64_t> out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    QV_CHECK(positions[i] < labels.size(), "position in bounds");
    out[i] = datetime_or_nat(labels[positions[i]]);
  }
  return out;
}

std::vector<std::int64_t> gathered_timedelta_values(std::span<const IndexLabel> labels,
                                                    std::span<const std::uint64_t> positions) {
  std::vector<std::int64_t> out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    QV_CHECK(positions[i] < labels.size(), "position in bounds");
    out[i] = timedelta_or_nat(labels[positions[i]]);
  }
  return out;
}

std::vector<std::int64_t> rounded_datetime_values(std::span<const IndexLabel> labels, std::int64_t step,
                                                  RoundMode mode) {
  std::vector<std::int64_t> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    out[i] = v == kNaT ? kNaT : round_to_multiple(v, step, mode);
  }
  return out;
}

std::vector<std::int64_t> rounded_timedelta_values(std::span<const IndexLabel> labels, std::int64_t step,
                                                   RoundMode mode) {
  std::vector<std::int64_t> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = timedelta_or_nat(labels[i]);
    out[i] = v == kNaT ? kNaT : round_to_multiple(v, step, mode);
  }
  return out;
}

std::vector<std::optional<std::string>> formatted_datetime_values(std::span<const IndexLabel> labels,
                                                                  std::string_view format,
                                                                  std::optional<std::string_view> zone) {
  std::vector<std::optional<std::string>> out(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = datetime_or_nat(labels[i]);
    if (v == kNaT) continue;
    out[i] = zone ? types::strftime_in_zone(v, format, zone) : types::strftime_ns(v, format, std::nullopt);
  }
  return out;
}

std::vector<std::int64_t> naive_wall_values(std::span<const IndexLabel> labels, std::string_view zone) {
  std::vector<std::int64_t> wall;
  wall.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    if (l.is(IndexLabelKind::Datetime64)) {
      wall.push_back(l.as_datetime_ns());
    } else if (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT) {
      wall.push_back(kNaT);
    } else {
      throw IndexEngineError::invalid_argument(
          fmt::format("a time zone ('{}') describes datetime labels only", zone));
    }
  }
  return wall;
}

std::vector<std::int64_t> localised_datetime_values(std::span<const IndexLabel> labels, std::string_view zone) {
  std::vector<std::int64_t> out = naive_wall_values(labels, zone);
  try {
    for (std::int64_t& v : out) {
      if (v != kNaT) v = types::tz_localize_raise(zone, v);
    }
  } catch (const types::TzError& e) {
    throw IndexEngineError::time_zone(e);
  }
  return out;
}

LabelVec decimal_text_labels(std::span<const std::int64_t> values) {
  LabelVec out;
  out.reserve(values.size());
  for (std::int64_t v : values) out.push_back(IndexLabel::utf8(fmt::format_int(v).str()));
  return out;
}

Index timedelta_index_from_optional(std::vector<std::optional<std::int64_t>> values,
                                    const std::optional<LabelName>& name) {
  std::vector<std::int64_t> ns(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) ns[i] = values[i].value_or(kNaT);
  Index out = index_from_timedelta_ns(std::move(ns));
  if (name) out.set_name(name);
  return out;
}

std::string_view inferred_type_or_mixed(std::span<const IndexLabel> labels, std::string_view type_name) {
  for (const IndexLabel& l : labels)
    if (types::label_is_missing(l)) return "mixed";
  return type_name;
}

}  // namespace qv::index
