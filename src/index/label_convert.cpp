#include "index/label_convert.h"
#include "types/number_basics.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "index/index_errors.h"
#include "types/calendar.h"
#include "types/float_text.h"
#include "types/host_object.h"
#include "types/scalar_display.h"
#include "types/scalar_parse.h"
#include "types/time_text.h"

namespace qv::index {

namespace {

using types::IndexLabel;
using types::IndexLabelKind;
using types::NullKind;

const char* date_range_text(DateRangeError::Kind kind) {
  switch (kind) {
    case DateRangeError::Kind::TooFewRangeParams: return "must specify at least two of start, end, periods";
    case DateRangeError::Kind::TooFewDates: return "need at least 3 dates to infer frequency";
    case DateRangeError::Kind::TooManyRangeParams: return "must specify no more than two of start, end, periods";
    case DateRangeError::Kind::NonPositiveFreq: return "freq must be positive";
    case DateRangeError::Kind::EndBeforeStart: return "cannot compute range: end < start with positive freq";
    case DateRangeError::Kind::InvalidDatetime: return "invalid datetime string: ";
  }
  return "";
}

// A host object shows its own display; list and byte cells their repr.
std::string object_label_display(const types::ObjectValue& payload) {
  if (payload.kind() == types::ObjectValue::Kind::Host) return payload.host().host_display();
  return types::object_cell_display(payload);
}

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}


// The whole text as a decimal float: [sign] digits [. digits] [e [sign] digits], or
// inf / infinity / nan in any case. Correctly rounded.
std::optional<double> parse_float_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ascii_lower(body, "inf") || equals_ascii_lower(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_ascii_lower(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Check the grammar first so that only plain decimal forms reach the converter.
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < body.size() && types::is_ascii_digit(body[i])) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && types::is_ascii_digit(body[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < body.size() && types::is_ascii_digit(body[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity and underflow as zero or a subnormal, as strtod gives.
    const std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Reads 1..max_digits decimal digits at text[pos].
std::optional<std::int64_t> read_number(std::string_view text, std::size_t& pos, std::size_t max_digits) {
  std::int64_t v = 0;
  std::size_t digits = 0;
  while (pos < text.size() && types::is_ascii_digit(text[pos]) && digits < max_digits) {
    v = v * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

bool read_char(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "%Y-%m-%d" at the start of the text: days since 1970-01-01.
std::optional<std::int64_t> read_date(std::string_view text, std::size_t& pos) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const auto year = read_number(text, pos, 9);
  if (!year || !read_char(text, pos, '-')) return std::nullopt;
  const auto month = read_number(text, pos, 2);
  if (!month || !read_char(text, pos, '-')) return std::nullopt;
  const auto day = read_number(text, pos, 2);
  if (!day) return std::nullopt;
  const std::int64_t y = negative ? -*year : *year;
  if (*month < 1 || *month > 12) return std::nullopt;
  const auto last = types::days_in_month(y, static_cast<std::uint32_t>(*month));
  if (!last || *day < 1 || *day > *last) return std::nullopt;
  return types::days_from_civil(y, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day));
}

// "%H:%M:%S": seconds of the day.
std::optional<std::int64_t> read_clock(std::string_view text, std::size_t& pos) {
  const auto hour = read_number(text, pos, 2);
  if (!hour || !read_char(text, pos, ':')) return std::nullopt;
  const auto minute = read_number(text, pos, 2);
  if (!minute || !read_char(text, pos, ':')) return std::nullopt;
  const auto second = read_number(text, pos, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return *hour * 3600 + *minute * 60 + *second;
}

enum class DatetimeRead : std::uint8_t { Ok, NoMatch, OutOfRange };

struct DatetimeParse {
  DatetimeRead status;
  std::int64_t ns;
};

DatetimeParse days_seconds_to_ns(std::int64_t days, std::int64_t seconds) {
  const __int128 ns = (static_cast<__int128>(days) * 86400 + seconds) * types::kNanosPerSecond;
  if (ns < std::numeric_limits<std::int64_t>::min() || ns > std::numeric_limits<std::int64_t>::max())
    return {DatetimeRead::OutOfRange, 0};
  return {DatetimeRead::Ok, static_cast<std::int64_t>(ns)};
}

DatetimeParse try_parse_datetime(std::string_view t) {
  for (const char separator : {' ', 'T'}) {
    std::size_t pos = 0;
    const auto days = read_date(t, pos);
    if (!days || !read_char(t, pos, separator)) continue;
    const auto seconds = read_clock(t, pos);
    if (!seconds || pos != t.size()) continue;
    return days_seconds_to_ns(*days, *seconds);
  }
  std::size_t pos = 0;
  const auto days = read_date(t, pos);
  if (days && pos == t.size()) return days_seconds_to_ns(*days, 0);
  return {DatetimeRead::NoMatch, 0};
}

}  // namespace

DateRangeError::DateRangeError(Kind kind) : DateRangeError(kind, date_range_text(kind), {}) {}

DateRangeError::DateRangeError(Kind kind, std::string message, std::string text)
    : Error(ErrorCategory::ValueError, std::move(message)), kind_(kind), text_(std::move(text)) {}

DateRangeError DateRangeError::invalid_datetime(std::string text) {
  std::string message = fmt::format("invalid datetime string: {}", text);
  return DateRangeError(Kind::InvalidDatetime, std::move(message), std::move(text));
}

std::string label_astype_text(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Utf8: return label.as_utf8();
    case IndexLabelKind::Int64: return fmt::format_int(label.as_int64()).str();
    case IndexLabelKind::Float64: {
      const double x = label.as_f64();
      if (std::isnan(x)) return "nan";
      std::string text = types::float_display_text(x);
      if (!std::isinf(x) && text.find('.') == std::string::npos) text += ".0";
      return text;
    }
    case IndexLabelKind::Bool: return label.as_bool() ? "True" : "False";
    case IndexLabelKind::Timedelta64: return types::format_timedelta_ns(label.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return types::format_datetime_ns(label.as_datetime_ns());
    case IndexLabelKind::Period: {
      std::string out;
      types::period_display_into(out, label.as_period());
      return out;
    }
    case IndexLabelKind::Interval: return types::interval_display(label.as_interval());
    case IndexLabelKind::Object: return object_label_display(label.as_object());
    case IndexLabelKind::Null:
      switch (label.null_kind()) {
        case NullKind::Null: return "None";
        case NullKind::NaN: return "nan";
        case NullKind::NaT: return "NaT";
      }
      break;
  }
  QV_PANIC("index label kind is known");
}

double label_astype_float64(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return static_cast<double>(label.as_int64());
    case IndexLabelKind::Float64: return label.as_f64();
    case IndexLabelKind::Bool: return label.as_bool() ? 1.0 : 0.0;
    case IndexLabelKind::Null: return std::numeric_limits<double>::quiet_NaN();
    case IndexLabelKind::Utf8: {
      if (const auto value = parse_float_text(label.as_utf8())) return *value;
      throw IndexEngineError::invalid_argument(
          fmt::format("could not convert string to float: '{}'", label.as_utf8()));
    }
    case IndexLabelKind::Object:
      throw IndexEngineError::invalid_argument(fmt::format(
          "float() argument must be a string or a real number, not {}", object_label_display(label.as_object())));
    case IndexLabelKind::Period:
      throw IndexEngineError::invalid_argument("Cannot cast PeriodIndex to dtype float64");
    case IndexLabelKind::Interval:
      throw IndexEngineError::invalid_argument("Cannot cast IntervalIndex to dtype float64");
    case IndexLabelKind::Timedelta64:
    case IndexLabelKind::Datetime64:
      throw IndexEngineError::invalid_argument("Cannot cast a datetime-like Index to dtype float64");
  }
  QV_PANIC("index label kind is known");
}

std::int64_t parse_datetime_text_ns(std::string_view text) {
  const std::string_view t = types::trim_white_space(text);
  const DatetimeParse parsed = try_parse_datetime(t);
  // A date outside the nanosecond range is reported like any other unreadable text.
  if (parsed.status != DatetimeRead::Ok) throw DateRangeError::invalid_datetime(std::string(t));
  return parsed.ns;
}

std::vector<std::int64_t> parse_datetime_texts_ns(std::span<const std::string> texts) {
  std::vector<std::int64_t> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(parse_datetime_text_ns(text));
  return out;
}

}  // namespace qv::index
