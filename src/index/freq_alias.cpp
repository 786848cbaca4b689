#include "index/freq_alias.h"
#include "types/number_basics.h"

#include <fmt/format.h>

#include <cmath>

#include "index/index_errors.h"
#include "index/index_meta.h"
#include "types/calendar.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::index {

namespace {

struct TickRow {
  std::string_view code;
  std::int64_t nanos;
  std::int64_t division_base;  // the resolution a division is carried out at
};

constexpr TickRow kTickRows[] = {
    {"D", 86'400'000'000'000, 1'000'000'000}, {"h", 3'600'000'000'000, 1'000'000'000},
    {"min", 60'000'000'000, 1'000'000'000},   {"s", 1'000'000'000, 1'000'000'000},
    {"ms", 1'000'000, 1'000'000},             {"us", 1'000, 1'000},
    {"ns", 1, 1},
};

const TickRow& row_of(TickUnit unit) { return kTickRows[static_cast<std::size_t>(unit)]; }


template <std::size_t N>
bool is_one_of(std::string_view s, const std::string_view (&names)[N]) {
  for (const std::string_view n : names)
    if (s == n) return true;
  return false;
}

// The suffix is already upper-cased; an absent one takes the default.
std::optional<std::string> parse_anchor_month(const std::optional<std::string>& suffix, std::string_view fallback) {
  if (!suffix) return std::string(fallback);
  if (!is_one_of(*suffix, types::kMonthCodes)) return std::nullopt;
  return *suffix;
}

std::optional<std::string> parse_anchor_weekday(const std::optional<std::string>& suffix) {
  if (!suffix) return std::string("SUN");
  if (!is_one_of(*suffix, types::kWeekdayCodes)) return std::nullopt;
  return *suffix;
}

std::optional<std::int64_t> parse_semi_month_day(const std::optional<std::string>& suffix) {
  if (!suffix) return 15;
  const std::optional<std::int64_t> day = types::parse_decimal_int64(*suffix);
  if (!day || *day < 2 || *day > 27) return std::nullopt;
  return day;
}

enum class SuffixKind : std::uint8_t { None, Month, Weekday, Day };

struct AliasRow {
  std::string_view code;
  SuffixKind suffix;
  std::string_view canonical;  // the prefix before "-" for anchored rows
  std::string_view fallback;   // the default month of month-anchored rows
};

constexpr AliasRow kAliasRows[] = {
    {"A", SuffixKind::Month, "YE", "DEC"},    {"Y", SuffixKind::Month, "YE", "DEC"},
    {"YE", SuffixKind::Month, "YE", "DEC"},   {"YS", SuffixKind::Month, "YS", "JAN"},
    {"AS", SuffixKind::Month, "YS", "JAN"},   {"Q", SuffixKind::Month, "QE", "DEC"},
    {"QE", SuffixKind::Month, "QE", "DEC"},   {"QS", SuffixKind::Month, "QS", "JAN"},
    {"M", SuffixKind::None, "ME", ""},        {"ME", SuffixKind::None, "ME", ""},
    {"MS", SuffixKind::None, "MS", ""},       {"BM", SuffixKind::None, "BME", ""},
    {"BME", SuffixKind::None, "BME", ""},     {"BMS", SuffixKind::None, "BMS", ""},
    {"SM", SuffixKind::Day, "SME", ""},       {"SME", SuffixKind::Day, "SME", ""},
    {"SMS", SuffixKind::Day, "SMS", ""},      {"W", SuffixKind::Weekday, "W", ""},
    {"B", SuffixKind::None, "B", ""},         {"D", SuffixKind::None, "D", ""},
    {"d", SuffixKind::None, "D", ""},         {"H", SuffixKind::None, "h", ""},
    {"h", SuffixKind::None, "h", ""},         {"T", SuffixKind::None, "min", ""},
    {"min", SuffixKind::None, "min", ""},     {"S", SuffixKind::None, "s", ""},
    {"s", SuffixKind::None, "s", ""},         {"L", SuffixKind::None, "ms", ""},
    {"ms", SuffixKind::None, "ms", ""},       {"U", SuffixKind::None, "us", ""},
    {"us", SuffixKind::None, "us", ""},       {"N", SuffixKind::None, "ns", ""},
    {"ns", SuffixKind::None, "ns", ""},
};

std::optional<std::string> canonical_code(std::string_view code, const std::optional<std::string>& suffix) {
  for (const AliasRow& row : kAliasRows) {
    if (row.code != code) continue;
    switch (row.suffix) {
      case SuffixKind::None:
        if (suffix) return std::nullopt;
        return std::string(row.canonical);
      case SuffixKind::Month: {
        const std::optional<std::string> month = parse_anchor_month(suffix, row.fallback);
        if (!month) return std::nullopt;
        return fmt::format("{}-{}", row.canonical, *month);
      }
      case SuffixKind::Weekday: {
        const std::optional<std::string> day = parse_anchor_weekday(suffix);
        if (!day) return std::nullopt;
        return fmt::format("W-{}", *day);
      }
      case SuffixKind::Day: {
        const std::optional<std::int64_t> day = parse_semi_month_day(suffix);
        if (!day) return std::nullopt;
        return fmt::format("{}-{}", row.canonical, *day);
      }
    }
  }
  return std::nullopt;
}

// Truncation toward zero that saturates instead of overflowing; NaN reads as 0.
std::int64_t saturating_trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x >= types::kTwoPow63) return INT64_MAX;
  if (x < -types::kTwoPow63) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

}  // namespace

std::string_view tick_unit_code(TickUnit unit) { return row_of(unit).code; }
std::int64_t tick_unit_nanos(TickUnit unit) { return row_of(unit).nanos; }

std::string format_freq_multiplier(std::int64_t multiplier, std::string_view code) {
  if (multiplier == 1) return std::string(code);
  return fmt::format("{}{}", multiplier, code);
}

std::optional<std::string> parse_freq_offset(std::string_view text) {
  const std::optional<FreqMultiplier> split = split_freq_multiplier(types::trim_white_space(text));
  if (!split) return std::nullopt;
  std::string_view code = split->unit;
  std::optional<std::string> suffix;
  if (const std::size_t dash = code.find('-'); dash != std::string_view::npos) {
    std::string upper(code.substr(dash + 1));
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    suffix = std::move(upper);
    code = code.substr(0, dash);
  }
  const std::optional<std::string> canonical = canonical_code(code, suffix);
  if (!canonical) return std::nullopt;
  return format_freq_multiplier(split->multiplier, *canonical);
}

std::optional<TickAlias> parse_tick_alias(std::string_view text) {
  const std::optional<FreqMultiplier> split = split_freq_multiplier(text);
  if (!split) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kTickRows); ++i)
    if (kTickRows[i].code == split->unit) return TickAlias{split->multiplier, static_cast<TickUnit>(i)};
  return std::nullopt;
}

std::optional<std::string> divide_tick_alias(std::string_view text, double divisor) {
  const std::optional<TickAlias> tick = parse_tick_alias(text);
  if (!tick) return std::nullopt;
  const TickRow& row = row_of(tick->unit);
  std::int64_t g = 0;
  if (__builtin_mul_overflow(tick->multiplier, row.nanos / row.division_base, &g)) return std::nullopt;
  const double q = static_cast<double>(g) / divisor;
  if (!std::isfinite(q)) return std::nullopt;
  std::int64_t r = 0;
  if (__builtin_mul_overflow(saturating_trunc(q), row.division_base, &r)) return std::nullopt;
  if (tick->multiplier != 0 && r == 0) return std::nullopt;  // vanished at this resolution
  TickUnit unit = TickUnit::Nano;
  if (r % 1'000'000'000 == 0) {
    const std::int64_t s = r / 1'000'000'000;
    unit = s % 86'400 == 0 ? TickUnit::Day : s % 3'600 == 0 ? TickUnit::Hour : s % 60 == 0 ? TickUnit::Minute : TickUnit::Second;
  } else if (r % 1'000'000 == 0) {
    unit = TickUnit::Milli;
  } else if (r % 1'000 == 0) {
    unit = TickUnit::Micro;
  }
  return format_freq_multiplier(r / tick_unit_nanos(unit), tick_unit_code(unit));
}

TickProduct multiply_tick_alias(std::string_view text, double factor) {
  static constexpr std::string_view kNoResolution = "Could not convert to integer offset at any resolution";
  const std::optional<TickAlias> tick = parse_tick_alias(text);
  if (!tick) return {TickProduct::Status::None, {}};
  std::int64_t n = tick->multiplier;
  std::size_t unit = static_cast<std::size_t>(tick->unit);
  while (true) {
    const double p = static_cast<double>(n) * factor;
    if (!std::isfinite(p)) return {TickProduct::Status::None, {}};
    double f = std::fmod(p, 1.0);
    if (f < 0) f += 1.0;
    if (f <= 1e-8) {  // one-sided on purpose: 3.000000001 counts, 2.9999999999 does not
      const std::int64_t t = saturating_trunc(p);
      if (t == 0) return {TickProduct::Status::None, {}};
      return {TickProduct::Status::Alias, format_freq_multiplier(t, kTickRows[unit].code)};
    }
    if (unit + 1 == std::size(kTickRows)) return {TickProduct::Status::Error, std::string(kNoResolution)};
    const std::int64_t ratio = kTickRows[unit].nanos / kTickRows[unit + 1].nanos;
    if (__builtin_mul_overflow(n, ratio, &n)) return {TickProduct::Status::Error, std::string(kNoResolution)};
    ++unit;
  }
}

std::int64_t parse_rounding_freq(std::string_view text, std::string_view label) {
  const std::string_view t = types::trim_white_space(text);
  std::optional<std::int64_t> step;
  // A bare unit name is read as one of that unit: "1" and a word free of digits,
  // blanks, signs, points and colons is a single term of the duration grammar.
  bool bare = true;
  for (const char c : t)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ':' || c == ' ' || c == '\t' ||
        c == '\n' || c == '\r' || c == '\f' || c == '\v')
      bare = false;
  if (bare && types::white_space_prefix_length(t) == 0) step = types::parse_timedelta_text(fmt::format("1{}", t));
  if (!step) step = types::parse_timedelta_text(t);
  if (!step)
    throw IndexEngineError::invalid_argument(
        fmt::format("{}: invalid frequency {}", label, types::debug_quoted_text(text)));
  if (*step < 1)
    throw IndexEngineError::invalid_argument(
        fmt::format("{}: frequency must be positive, got {}", label, types::debug_quoted_text(text)));
  return *step;
}

}  // namespace qv::index
