#include "frame/select/time_of_day.h"

#include <fmt/format.h>

#include <cctype>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "frame/sort/series_sort.h"
#include "index/freq_alias.h"
#include "index/index_meta.h"
#include "index/index_slice.h"
#include "types/error.h"
#include "types/zone.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;
using types::IntervalClosed;

namespace {
namespace time_of_day_local {

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// A run of 1 or 2 decimal digits, below `limit`.
std::optional<std::int64_t> small_number(std::string_view text, std::int64_t limit) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v >= limit) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The label's time of day: datetimes on their stored clock, texts after their date.
std::optional<std::int64_t> label_time_of_day(const IndexLabel& label) {
  if (label.is(IndexLabelKind::Datetime64)) {
    const std::int64_t ns = label.as_datetime_ns();
    if (ns == kNaT) return std::nullopt;
    // Non-negative remainder: a time before 1970 still has its time of day.
    const std::int64_t r = ns % kNanosPerDay;
    return r < 0 ? r + kNanosPerDay : r;
  }
  if (!label.is(IndexLabelKind::Utf8)) return std::nullopt;
  std::string_view text = label.as_utf8();
  std::string_view time;
  if (const auto t = text.find('T'); t != std::string_view::npos) {
    time = text.substr(t + 1);
  } else {
    const auto space = text.find(' ');
    if (space == std::string_view::npos || text.find(' ', space + 1) != std::string_view::npos) return std::nullopt;
    if (text.substr(0, space).find('-') == std::string_view::npos) return std::nullopt;
    time = text.substr(space + 1);
  }
  return parse_time_of_day(time);
}

std::int64_t parse_or_reject(std::string_view text, std::string_view op) {
  if (auto t = parse_time_of_day(text)) return *t;
  throw FrameError::compatibility_rejected(fmt::format("{}: Cannot convert arg {} to a time", op, text));
}

// A datetime label as its wall time in the zone (saturating).
IndexLabel wall_time_label(const IndexLabel& label, const types::ZoneSpec& zone) {
  if (!label.is(IndexLabelKind::Datetime64) || label.as_datetime_ns() == kNaT) return label;
  const std::int64_t ns = label.as_datetime_ns();
  const std::int64_t offset = static_cast<std::int64_t>(types::zone_offset_at(zone, ns)) * kNanosPerSecond;
  std::int64_t wall = 0;
  if (__builtin_add_overflow(ns, offset, &wall)) wall = offset > 0 ? std::numeric_limits<std::int64_t>::max() : kNaT + 1;
  return IndexLabel::datetime64(wall);
}

// Positions, in label order, whose label (read in the index's zone) passes the range. A
// zone that does not read leaves the labels as they are.
std::vector<std::uint64_t> selected_positions(const Index& index, const TimeOfDayRange& range) {
  std::vector<std::uint64_t> out;
  std::span<const IndexLabel> labels = index::index_values_slice(index);
  const std::optional<types::ZoneSpec> zone =
      index.tz() ? types::zone_spec_of_text(*index.tz()) : std::optional<types::ZoneSpec>();
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    const bool pass = zone ? time_of_day_in_range(wall_time_label(labels[i], *zone), range)
                           : time_of_day_in_range(labels[i], range);
    if (pass) out.push_back(i);
  }
  return out;
}

Index with_freq_after(Index taken, const Index& source, std::span<const std::uint64_t> positions) {
  if (!source.freq()) return taken;
  std::vector<std::int64_t> signed_positions(positions.begin(), positions.end());
  return index::index_with_freq(std::move(taken), index::freq_after_take(source.freq(), signed_positions));
}

Series take_series(const Series& series, const std::vector<std::uint64_t>& positions) {
  Series out = series_rows_at_positions(series, positions);
  out.index = with_freq_after(std::move(out.index), series.index, positions);
  return out;
}

// ---- fixed-length offsets ----

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : kNaT + 1;
  return r;
}

// The offset in nanoseconds when it is a fixed-length alias; none for calendar offsets;
// a text that names no offset is a ValueError.
std::optional<std::int64_t> tick_nanos(std::string_view offset) {
  const std::optional<std::string> canonical = index::parse_freq_offset(offset);
  if (!canonical) {
    throw FrameError::compatibility_rejected(fmt::format("Invalid frequency: {}", offset), ErrorCategory::ValueError);
  }
  const auto tick = index::parse_tick_alias(*canonical);
  if (!tick) return std::nullopt;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(tick->multiplier, index::tick_unit_nanos(tick->unit), &ns)) {
    ns = tick->multiplier > 0 ? std::numeric_limits<std::int64_t>::max() : kNaT + 1;
  }
  return ns;
}

bool all_datetimes(std::span<const IndexLabel> labels) {
  for (const IndexLabel& l : labels) {
    if (!l.is(IndexLabelKind::Datetime64)) return false;
  }
  return true;
}

// first(offset) of a fixed-length offset over datetime labels: the rows before
// first + offset (at least one row).
std::optional<std::uint64_t> offset_first_count(std::span<const IndexLabel> labels, std::string_view offset) {
  if (labels.empty() || !all_datetimes(labels) || labels.front().as_datetime_ns() == kNaT) return std::nullopt;
  const auto step = tick_nanos(offset);
  if (!step) return std::nullopt;
  const std::int64_t boundary = saturating_add(labels.front().as_datetime_ns(), *step);
  for (std::uint64_t i = labels.size(); i-- > 0;) {
    const std::int64_t v = labels[i].as_datetime_ns();
    if (v != kNaT && v < boundary) return i + 1;
  }
  return 1;
}

// last(offset): the leading rows at or before last - offset.
std::optional<std::uint64_t> offset_last_count(std::span<const IndexLabel> labels, std::string_view offset) {
  if (labels.empty() || !all_datetimes(labels) || labels.back().as_datetime_ns() == kNaT) return std::nullopt;
  const auto step = tick_nanos(offset);
  if (!step) return std::nullopt;
  const std::int64_t back = *step == kNaT ? std::numeric_limits<std::int64_t>::max() : -*step;
  const std::int64_t boundary = saturating_add(labels.back().as_datetime_ns(), back);
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    const std::int64_t v = labels[i].as_datetime_ns();
    if (v != kNaT && v > boundary) return i;
  }
  return labels.size() - 1;
}

// Calendar offsets and labels that are no datetimes.
[[noreturn]] void refuse_offset(std::span<const IndexLabel> labels, std::string_view offset) {
  if (!all_datetimes(labels)) {
    throw FrameError::compatibility_rejected("first/last offset requires string (date) index",
                                             ErrorCategory::TypeError);
  }
  throw FrameError::compatibility_rejected(
      fmt::format("first/last with the calendar offset '{}' is not supported by quorvin yet", offset),
      ErrorCategory::NotImplementedError);
}

Series rows_range(const Series& series, std::uint64_t start, std::uint64_t count) {
  Index index = index_with_name(index::index_position_slice(series.index, start, count), series.index.name());
  return series_with_index_and_values(series, std::move(index),
                                      columnar::column_slice_range(series.values, start, count));
}

}  // namespace time_of_day_local
}  // namespace

std::optional<std::int64_t> parse_time_of_day(std::string_view text) {
  std::string upper(time_of_day_local::trim(text));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string_view rest = upper;
  int half = 0;  // 0: 24-hour clock; 1: AM; 2: PM
  if (rest.size() >= 2 && (rest.ends_with("AM") || rest.ends_with("PM"))) {
    half = rest.ends_with("AM") ? 1 : 2;
    rest = time_of_day_local::trim(rest.substr(0, rest.size() - 2));
  }
  std::string_view parts[3];
  std::size_t count = 0;
  for (;;) {
    if (count == 3) return std::nullopt;
    const auto colon = rest.find(':');
    parts[count++] = rest.substr(0, colon);
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  if (count < 2) return std::nullopt;
  auto hour = time_of_day_local::small_number(parts[0], half == 0 ? 24 : 13);
  const auto minute = time_of_day_local::small_number(parts[1], 60);
  const auto second = count == 3 ? time_of_day_local::small_number(parts[2], 60) : std::optional<std::int64_t>(0);
  if (!hour || !minute || !second) return std::nullopt;
  if (half != 0) {
    if (*hour == 0) return std::nullopt;
    // 12 AM is midnight, 12 PM noon.
    *hour = *hour % 12 + (half == 2 ? 12 : 0);
  }
  return ((*hour * 60 + *minute) * 60 + *second) * time_of_day_local::kNanosPerSecond;
}

void require_datetime_index(std::span<const IndexLabel> labels, std::string_view op) {
  for (const IndexLabel& label : labels) {
    if (label.is(IndexLabelKind::Datetime64)) return;
    if (label.is(IndexLabelKind::Utf8)) {
      const std::string& t = label.as_utf8();
      if (t.find('T') != std::string::npos) return;
      if (t.find('-') != std::string::npos && t.find(':') != std::string::npos) return;
    }
  }
  throw FrameError::compatibility_rejected(fmt::format("{}: index must be a DatetimeIndex", op));
}

bool time_of_day_in_range(const IndexLabel& label, const TimeOfDayRange& range) {
  const std::optional<std::int64_t> t = time_of_day_local::label_time_of_day(label);
  if (!t) return false;
  const bool open_start = range.closed == IntervalClosed::Right || range.closed == IntervalClosed::Neither;
  const bool closed_end = range.closed == IntervalClosed::Right || range.closed == IntervalClosed::Both;
  const bool after_start = open_start ? *t > range.start : *t >= range.start;
  const bool before_end = closed_end ? *t <= range.end : *t < range.end;
  if (range.start <= range.end) return after_start && before_end;
  return after_start || before_end;
}

Series series_at_time(const Series& series, std::string_view time) {
  require_datetime_index(index::index_values_slice(series.index), "at_time");
  const std::int64_t t = time_of_day_local::parse_or_reject(time, "at_time");
  const auto positions = time_of_day_local::selected_positions(series.index, {t, t, IntervalClosed::Both});
  return time_of_day_local::take_series(series, positions);
}

DataFrame frame_at_time(const DataFrame& frame, std::string_view time) {
  require_datetime_index(index::index_values_slice(frame.index), "at_time");
  const std::int64_t t = time_of_day_local::parse_or_reject(time, "at_time");
  const auto positions = time_of_day_local::selected_positions(frame.index, {t, t, IntervalClosed::Both});
  const std::uint64_t rows = frame_row_count(frame);
  for (std::uint64_t p : positions) {
    if (p >= rows) {
      throw FrameError::compatibility_rejected(fmt::format("row position {} out of bounds for length {}", p, rows));
    }
  }
  DataFrame out = frame_take_rows(frame, positions);
  out.index = time_of_day_local::with_freq_after(std::move(out.index), frame.index, positions);
  return out;
}

Series series_between_time(const Series& series, std::string_view start, std::string_view end,
                           IntervalClosed closed) {
  require_datetime_index(index::index_values_slice(series.index), "between_time");
  const std::int64_t s = time_of_day_local::parse_or_reject(start, "between_time");
  const std::int64_t e = time_of_day_local::parse_or_reject(end, "between_time");
  const auto positions = time_of_day_local::selected_positions(series.index, {s, e, closed});
  return time_of_day_local::take_series(series, positions);
}

Series first_offset(const Series& series, std::string_view offset) {
  const std::uint64_t len = index::index_len(series.index);
  if (len == 0) return series_clone(series);
  std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  const auto n = time_of_day_local::offset_first_count(labels, offset);
  if (!n) time_of_day_local::refuse_offset(labels, offset);
  return time_of_day_local::rows_range(series, 0, *n);
}

Series last_offset(const Series& series, std::string_view offset) {
  const std::uint64_t len = index::index_len(series.index);
  if (len == 0) return series_clone(series);
  std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  const auto k = time_of_day_local::offset_last_count(labels, offset);
  if (!k) time_of_day_local::refuse_offset(labels, offset);
  return time_of_day_local::rows_range(series, *k, len - *k);
}

}  // namespace qv::frame
