// DateOffset values of canonical frequency texts, fixed-length frequencies and `freq=`
// arguments.
#include "python/args/freq_args.h"

#include <array>

#include <fmt/format.h>

#include "index/index_meta.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "types/calendar.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {

// The anchor codes of weekly and monthly-anchored frequencies.
constexpr const auto& kDayNames = types::kWeekdayCodes;
constexpr const auto& kMonthNames = types::kMonthCodes;

template <std::size_t N>
std::optional<std::int64_t> name_position(const std::string_view (&names)[N], std::string_view s) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}


struct LeadingMultiple {
  std::int64_t n;
  std::string_view alias;
};
// "-2ME" → (-2, "ME"); no digits means 1 (with the sign); none without an alias.
std::optional<LeadingMultiple> split_leading_multiple(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits_end = i;
  while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') ++digits_end;
  if (digits_end == text.size()) return std::nullopt;
  std::int64_t n = text.substr(0, i) == "-" ? -1 : 1;
  if (digits_end > i) {
    const std::optional<std::int64_t> parsed = types::parse_decimal_int64(text.substr(0, digits_end));
    if (!parsed) return std::nullopt;
    n = *parsed;
  }
  return LeadingMultiple{n, text.substr(digits_end)};
}

PyDateOffset fixed_offset(const char* name, const char* code, std::int64_t n, std::int64_t nanos) {
  PyDateOffset o;
  o.n = n;
  o.kind = name;
  o.rule_code = code;
  o.nanoseconds = nanos;
  return o;
}

PyDateOffset anchored_offset(const char* name, const char* code, std::int64_t n) {
  PyDateOffset o;
  o.n = n;
  o.kind = name;
  o.rule_code = code;
  o.anchor = code;
  return o;
}

}  // namespace

PyDateOffset day_offset(std::int64_t n) { return fixed_offset("Day", "D", n, types::kNanosPerDay); }
PyDateOffset hour_offset(std::int64_t n) { return fixed_offset("Hour", "h", n, types::kNanosPerHour); }
PyDateOffset minute_offset(std::int64_t n) { return fixed_offset("Minute", "min", n, types::kNanosPerMinute); }
PyDateOffset second_offset(std::int64_t n) { return fixed_offset("Second", "s", n, types::kNanosPerSecond); }
PyDateOffset milli_offset(std::int64_t n) { return fixed_offset("Milli", "ms", n, 1000000); }
PyDateOffset micro_offset(std::int64_t n) { return fixed_offset("Micro", "us", n, 1000); }
PyDateOffset nano_offset(std::int64_t n) { return fixed_offset("Nano", "ns", n, 1); }
PyDateOffset business_day_offset(std::int64_t n) { return anchored_offset("BusinessDay", "B", n); }
PyDateOffset month_end_offset(std::int64_t n) { return anchored_offset("MonthEnd", "ME", n); }
PyDateOffset month_begin_offset(std::int64_t n) { return anchored_offset("MonthBegin", "MS", n); }
PyDateOffset business_month_end_offset(std::int64_t n) { return anchored_offset("BusinessMonthEnd", "BME", n); }
PyDateOffset business_month_begin_offset(std::int64_t n) {
  return anchored_offset("BusinessMonthBegin", "BMS", n);
}

PyDateOffset week_offset(std::int64_t n, bool normalize, std::optional<std::int64_t> weekday) {
  PyDateOffset o;
  o.n = n;
  o.normalize = normalize;
  o.kind = "Week";
  if (!weekday) {
    o.rule_code = "W";
    o.params_text = "weekday=None";
    o.weeks = 1;
    return o;
  }
  if (*weekday < 0 || *weekday > 6) raise_value_error(fmt::format("Day must be 0<=day<=6, got {}", *weekday));
  const std::string code = fmt::format("W-{}", kDayNames[static_cast<std::size_t>(*weekday)]);
  o.rule_code = code;
  o.anchor = code;
  o.params_text = fmt::format("weekday={}", *weekday);
  return o;
}

PyDateOffset semi_month_offset(std::string_view kind_name, std::string_view alias, std::int64_t n, bool normalize,
                               std::int64_t day_of_month) {
  if (day_of_month < 2 || day_of_month > 27) {
    raise_value_error(fmt::format("day_of_month must be 2<=day_of_month<=27, got {}", day_of_month));
  }
  PyDateOffset o;
  o.n = n;
  o.normalize = normalize;
  o.kind = std::string(kind_name);
  o.anchor = fmt::format("{}-{}", alias, day_of_month);
  o.rule_code = day_of_month == 15 ? std::string(alias) : *o.anchor;
  o.params_text = fmt::format("day_of_month={}", day_of_month);
  return o;
}

PyDateOffset anchored_month_offset(std::string_view kind_name, std::string_view alias, std::int64_t n, bool normalize,
                                   std::string_view keyword, std::int64_t month) {
  if (month < 1 || month > 12) raise_value_error("Month must go from 1 to 12");
  PyDateOffset o;
  o.n = n;
  o.normalize = normalize;
  o.kind = std::string(kind_name);
  o.rule_code = fmt::format("{}-{}", alias, kMonthNames[static_cast<std::size_t>(month - 1)]);
  o.anchor = o.rule_code;
  o.params_text = fmt::format("{}={}", keyword, month);
  return o;
}

std::optional<PyDateOffset> offset_from_freq_text(std::string_view text) {
  const std::optional<LeadingMultiple> lead = split_leading_multiple(text);
  if (!lead) return std::nullopt;
  const std::int64_t n = lead->n;
  const std::size_t dash = lead->alias.find('-');
  const std::string_view base = lead->alias.substr(0, dash);
  const std::optional<std::string_view> suffix =
      dash == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(lead->alias.substr(dash + 1));

  if (!suffix) {
    if (base == "D") return day_offset(n);
    if (base == "h") return hour_offset(n);
    if (base == "min") return minute_offset(n);
    if (base == "s") return second_offset(n);
    if (base == "ms") return milli_offset(n);
    if (base == "us") return micro_offset(n);
    if (base == "ns") return nano_offset(n);
    if (base == "B") return business_day_offset(n);
    if (base == "ME") return month_end_offset(n);
    if (base == "MS") return month_begin_offset(n);
    if (base == "BME") return business_month_end_offset(n);
    if (base == "BMS") return business_month_begin_offset(n);
    return std::nullopt;
  }
  if (base == "W") {
    const std::optional<std::int64_t> day = name_position(kDayNames, *suffix);
    if (!day) return std::nullopt;
    return week_offset(n, false, day);
  }
  if (base == "SME" || base == "SMS") {
    const std::optional<std::int64_t> day = types::parse_decimal_int64(*suffix);
    if (!day) return std::nullopt;
    return semi_month_offset(base == "SME" ? "SemiMonthEnd" : "SemiMonthBegin", base, n, false, *day);
  }
  struct MonthKind {
    std::string_view base;
    const char* name;
    const char* keyword;
  };
  static constexpr MonthKind kMonthKinds[] = {
      {"QE", "QuarterEnd", "startingMonth"},          {"QS", "QuarterBegin", "startingMonth"},
      {"BQE", "BusinessQuarterEnd", "startingMonth"}, {"BQS", "BusinessQuarterBegin", "startingMonth"},
      {"YE", "YearEnd", "month"},                     {"YS", "YearBegin", "month"},
      {"BYE", "BusinessYearEnd", "month"},            {"BYS", "BusinessYearBegin", "month"},
  };
  for (const MonthKind& k : kMonthKinds) {
    if (k.base != base) continue;
    const std::optional<std::int64_t> month = name_position(kMonthNames, *suffix);
    if (!month) return std::nullopt;
    return anchored_month_offset(k.name, k.base, n, false, k.keyword, *month + 1);
  }
  return std::nullopt;
}

std::int64_t tick_freq_nanos(std::string_view text) {
  const std::string_view t = types::trim_white_space(text);
  if (t.empty()) raise_value_error("empty freq");
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  std::int64_t count = 1;
  if (digits > 0) {
    const std::optional<std::int64_t> parsed = types::parse_decimal_int64(t.substr(0, digits));
    if (!parsed) raise_value_error(fmt::format("invalid freq count: {}", t.substr(0, digits)));
    count = *parsed;
  }
  const std::string_view unit = types::trim_white_space(t.substr(digits));
  struct Unit {
    std::string_view name;
    std::int64_t nanos;
  };
  static constexpr Unit kUnits[] = {
      {"", 1},
      {"D", types::kNanosPerDay},     {"d", types::kNanosPerDay},
      {"H", types::kNanosPerHour},    {"h", types::kNanosPerHour},
      {"T", types::kNanosPerMinute},  {"m", types::kNanosPerMinute},  {"min", types::kNanosPerMinute},
      {"S", types::kNanosPerSecond},  {"s", types::kNanosPerSecond},
      {"L", 1000000},                 {"ms", 1000000},
      {"U", 1000},                    {"us", 1000},
      {"N", 1},                       {"ns", 1},
  };
  for (const Unit& u : kUnits) {
    if (u.name != unit) continue;
    std::int64_t out = 0;
    if (__builtin_mul_overflow(count, u.nanos, &out)) raise_value_error("frequency overflow");
    return out;
  }
  raise_value_error(fmt::format("unsupported frequency: {}", unit));
}

std::string freq_arg_text(nb::handle obj, std::string_view op_name) {
  if (const PyDateOffset* off = downcast<PyDateOffset>(obj)) {
    auto ref = borrow_shared(*off);
    if (!ref->rule_code) {
      raise_not_implemented(fmt::format("{}(DateOffset(...)) is not supported by quorvin yet", op_name));
    }
    if (ref->n == 1) return *ref->rule_code;
    return fmt::format("{}{}", ref->n, *ref->rule_code);
  }
  if (!PyUnicode_Check(obj.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(obj.ptr())->tp_name));
  }
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(obj.ptr(), &n);
  if (!s) throw nb::python_error();
  return std::string(s, static_cast<std::size_t>(n));
}

std::optional<std::string> index_arg_freq(nb::handle obj) {
  // A busy index (borrowed for writing) reports no frequency rather than failing.
  if (const PyTimedeltaIndex* ti = downcast<PyTimedeltaIndex>(obj)) {
    if (!ti->borrow_flag.try_shared()) return std::nullopt;
    SharedRef<PyTimedeltaIndex> ref(*ti);
    return index::index_freq(ref->typed);
  }
  if (const PyDatetimeIndex* di = downcast<PyDatetimeIndex>(obj)) {
    if (!di->borrow_flag.try_shared()) return std::nullopt;
    SharedRef<PyDatetimeIndex> ref(*di);
    return index::index_freq(ref->typed);
  }
  return std::nullopt;
}

}  // namespace qv::py
