// Applying a DateOffset to an instant, and the calendar steps it rests on: whole-month moves
// and the anchored rolls (month, quarter and year ends and starts, their business forms,
// weeks on a weekday, semi-months and business days).
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "index/index_errors.h"
#include "python/convert/datetime_values.h"
#include "python/args/freq_args.h"
#include "python/errors/py_errors.h"
#include "types/calendar.h"

namespace qv::py {

namespace {

using types::floor_div;
using types::floor_mod;
using types::kNanosPerDay;

[[noreturn]] void calendar_overflow() {
  throw index::IndexEngineError::invalid_argument("offset overflow: the result is out of bounds");
}

std::int64_t add_or_throw(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) calendar_overflow();
  return out;
}
std::int64_t mul_or_throw(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) calendar_overflow();
  return out;
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && types::is_leap_year(year) ? 29 : kDays[month - 1];
}

// Monday 0 … Sunday 6; 1970-01-01 was a Thursday.
std::int64_t weekday_of_days(std::int64_t days) { return floor_mod(days + 3, 7); }

std::uint32_t first_business_day(std::int64_t year, std::uint32_t month) {
  const std::int64_t wd = weekday_of_days(types::days_from_civil(year, month, 1));
  return wd == 5 ? 3 : wd == 6 ? 2 : 1;
}
std::uint32_t last_business_day(std::int64_t year, std::uint32_t month) {
  const std::uint32_t dim = days_in_month(year, month);
  const std::int64_t wd = weekday_of_days(types::days_from_civil(year, month, dim));
  return wd == 5 ? dim - 1 : wd == 6 ? dim - 2 : dim;
}

enum class DayOpt : std::uint8_t { Keep, Start, End, BusinessStart, BusinessEnd, Fixed };

struct Wall {
  types::CivilDate date;
  std::int64_t days;
  std::int64_t tod;
};
Wall wall_of(std::int64_t t) {
  const types::DaySplit s = types::split_day(t);
  return {types::civil_from_days(s.days), s.days, s.nanos_of_day};
}

std::int64_t instant_of(std::int64_t days, std::int64_t tod) {
  const __int128 v = static_cast<__int128>(days) * kNanosPerDay + tod;
  if (v <= std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) {
    calendar_overflow();  // the smallest value is NaT, never a result
  }
  return static_cast<std::int64_t>(v);
}

std::uint32_t day_for(DayOpt opt, std::int64_t year, std::uint32_t month, std::uint32_t keep) {
  switch (opt) {
    case DayOpt::Start: return 1;
    case DayOpt::End: return days_in_month(year, month);
    case DayOpt::BusinessStart: return first_business_day(year, month);
    case DayOpt::BusinessEnd: return last_business_day(year, month);
    case DayOpt::Keep:
    case DayOpt::Fixed: return std::min(keep, days_in_month(year, month));
  }
  return keep;
}

// `t` moved by `months` months onto the day the option picks, the time of day kept.
std::int64_t shift_month(std::int64_t t, std::int64_t months, DayOpt opt, std::uint32_t fixed_day = 0) {
  const Wall w = wall_of(t);
  const std::int64_t index = add_or_throw(mul_or_throw(w.date.year, 12), w.date.month - 1);
  const std::int64_t moved = add_or_throw(index, months);
  const std::int64_t year = floor_div(moved, 12);
  const auto month = static_cast<std::uint32_t>(floor_mod(moved, 12) + 1);
  // Years this far out overflow the instant anyway; refusing them keeps the day count exact.
  if (year < -1000000 || year > 1000000) calendar_overflow();
  const std::uint32_t day = day_for(opt, year, month, opt == DayOpt::Fixed ? fixed_day : w.date.day);
  return instant_of(types::days_from_civil(year, month, day), w.tod);
}

// The day of `t`'s own month that the option picks.
std::uint32_t day_of_month_for(DayOpt opt, const Wall& w) { return day_for(opt, w.date.year, w.date.month, w.date.day); }

// One anchored step moved onto or past the anchor day counts as a whole step.
std::int64_t roll_convention(std::int64_t day, std::int64_t n, std::int64_t compare) {
  if (n > 0 && day < compare) return n - 1;
  if (n <= 0 && day > compare) return n + 1;
  return n;
}

std::int64_t roll_qtrday(const Wall& w, std::int64_t n, std::int64_t month, DayOpt opt, std::int64_t modby) {
  // Years count the month of the year, quarters the month within the quarter.
  const std::int64_t months_since = modby == 12 ? std::int64_t{w.date.month} - month
                                                : floor_mod(w.date.month, modby) - floor_mod(month, modby);
  const std::int64_t anchor_day = day_of_month_for(opt, w);
  if (n > 0) {
    if (months_since < 0 || (months_since == 0 && w.date.day < anchor_day)) return n - 1;
  } else if (months_since > 0 || (months_since == 0 && w.date.day > anchor_day)) {
    return n + 1;
  }
  return n;
}

std::int64_t business_day_roll(std::int64_t t, std::int64_t n) {
  const Wall w = wall_of(t);
  const std::int64_t wday = weekday_of_days(w.days);
  const std::int64_t weeks = floor_div(n, 5);
  // The remainder after whole weeks, plus one when a weekend start rolls forward first;
  // taken as a remainder so the smallest n cannot overflow. Now 0 <= n <= 5.
  n = floor_mod(n, 5) + (n <= 0 && wday > 4 ? 1 : 0);
  std::int64_t days = 0;
  if (n == 0 && wday > 4) days = 4 - wday;          // back to Friday
  else if (wday > 4) days = (7 - wday) + (n - 1);   // forward past the weekend
  else if (wday + n <= 4) days = n;                 // within the week
  else days = n + 2;                                // across one weekend
  return instant_of(add_or_throw(w.days, add_or_throw(mul_or_throw(7, weeks), days)), w.tod);
}

std::int64_t week_roll(std::int64_t t, std::int64_t n, std::int64_t weekday) {
  Wall w = wall_of(t);
  std::int64_t k = n;
  std::int64_t days = w.days;
  const std::int64_t other = weekday_of_days(days);
  if (other != weekday) {
    days += floor_mod(weekday - other, 7);
    if (k > 0) k -= 1;
  }
  return instant_of(add_or_throw(days, mul_or_throw(k, 7)), w.tod);
}

std::int64_t semi_month_roll(std::int64_t t, std::int64_t n0, std::int64_t day_of_month, bool is_start) {
  const Wall w = wall_of(t);
  std::int64_t n = roll_convention(w.date.day, n0, day_of_month);
  const std::uint32_t dim = days_in_month(w.date.year, w.date.month);
  // From the 1st (start) or the month's last day (end) the anchor is always a step away.
  if (is_start && n0 <= 0 && w.date.day == 1) n = add_or_throw(n, -1);
  else if (!is_start && n0 > 0 && w.date.day == dim) n = add_or_throw(n, 1);
  std::int64_t months = 0;
  std::uint32_t to_day = 0;
  if (is_start) {
    months = floor_div(n, 2) + floor_mod(n, 2);
    to_day = floor_mod(n, 2) != 0 ? 1 : static_cast<std::uint32_t>(day_of_month);
  } else {
    months = floor_div(n, 2);
    to_day = floor_mod(n, 2) != 0 ? 31 : static_cast<std::uint32_t>(day_of_month);
  }
  return shift_month(t, months, DayOpt::Fixed, to_day);
}

std::optional<std::int64_t> month_name_number(std::string_view s) {
  for (std::int64_t i = 0; i < 12; ++i) {
    if (types::kMonthCodes[i] == s) return i + 1;
  }
  return std::nullopt;
}

[[noreturn]] void not_anchored(std::string_view anchor) {
  throw index::IndexEngineError::invalid_argument(fmt::format("'{}' is not an anchored frequency", anchor));
}

}  // namespace

std::int64_t calendar_month_step(std::int64_t t, std::int64_t months) {
  return shift_month(t, months, DayOpt::Keep);
}

std::int64_t roll_to_anchored_offset(std::int64_t t, std::string_view anchor, std::int64_t steps) {
  const std::size_t dash = anchor.find('-');
  const std::string_view base = anchor.substr(0, dash);
  const std::string_view suffix = dash == std::string_view::npos ? std::string_view() : anchor.substr(dash + 1);
  const bool has_suffix = dash != std::string_view::npos;

  if (!has_suffix) {
    if (base == "B") return business_day_roll(t, steps);
    struct MonthKind {
      std::string_view base;
      DayOpt opt;
    };
    static constexpr MonthKind kMonthKinds[] = {
        {"ME", DayOpt::End}, {"MS", DayOpt::Start}, {"BME", DayOpt::BusinessEnd}, {"BMS", DayOpt::BusinessStart}};
    for (const MonthKind& k : kMonthKinds) {
      if (k.base != base) continue;
      const Wall w = wall_of(t);
      const std::int64_t n = roll_convention(w.date.day, steps, day_of_month_for(k.opt, w));
      return shift_month(t, n, k.opt);
    }
    not_anchored(anchor);
  }
  if (base == "W") {
    for (std::int64_t d = 0; d < 7; ++d) {
      if (types::kWeekdayCodes[d] == suffix) return week_roll(t, steps, d);
    }
    not_anchored(anchor);
  }
  if (base == "SME" || base == "SMS") {
    std::int64_t day = 0;
    for (const char c : suffix) {
      if (c < '0' || c > '9' || day > 31) not_anchored(anchor);
      day = day * 10 + (c - '0');
    }
    if (suffix.empty() || day < 1 || day > 31) not_anchored(anchor);
    return semi_month_roll(t, steps, day, base == "SMS");
  }
  struct QuarterOrYear {
    std::string_view base;
    DayOpt opt;
    std::int64_t modby;  // 3 quarters, 12 years
  };
  static constexpr QuarterOrYear kKinds[] = {
      {"QE", DayOpt::End, 3},           {"QS", DayOpt::Start, 3},
      {"BQE", DayOpt::BusinessEnd, 3},  {"BQS", DayOpt::BusinessStart, 3},
      {"YE", DayOpt::End, 12},          {"YS", DayOpt::Start, 12},
      {"BYE", DayOpt::BusinessEnd, 12}, {"BYS", DayOpt::BusinessStart, 12},
  };
  for (const QuarterOrYear& k : kKinds) {
    if (k.base != base) continue;
    const std::optional<std::int64_t> month = month_name_number(suffix);
    if (!month) not_anchored(anchor);
    const Wall w = wall_of(t);
    const std::int64_t periods = roll_qtrday(w, steps, *month, k.opt, k.modby);
    const std::int64_t months =
        k.modby == 3 ? add_or_throw(mul_or_throw(periods, 3), -(floor_mod(w.date.month, 3) - floor_mod(*month, 3)))
                     : add_or_throw(mul_or_throw(periods, 12), *month - w.date.month);
    return shift_month(t, months, k.opt);
  }
  not_anchored(anchor);
}

nb::python_error offset_overflow_error() {
  PyErr_SetString(PyExc_OverflowError, "offset overflow");
  return nb::python_error();
}

std::uint32_t offset_field_u32(std::int64_t value) {
  if (value < 0 || value > std::int64_t{0xFFFFFFFF}) throw offset_overflow_error();
  return static_cast<std::uint32_t>(value);
}

std::int64_t apply_date_offset(const PyDateOffset& offset, std::int64_t t, std::int64_t k) {
  if (t == types::kNaT) return types::kNaT;
  std::int64_t m = 0;
  if (__builtin_mul_overflow(k, offset.n, &m)) throw offset_overflow_error();

  std::int64_t out = t;
  if (offset.anchor) {
    try {
      out = roll_to_anchored_offset(t, *offset.anchor, m);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  } else {
    const bool any_absolute = offset.year || offset.month || offset.day || offset.hour || offset.minute ||
                              offset.second || offset.microsecond || offset.nanosecond;
    if (any_absolute) {
      TimestampFieldOverrides fields;
      if (offset.year) {
        if (*offset.year < std::numeric_limits<std::int32_t>::min() ||
            *offset.year > std::numeric_limits<std::int32_t>::max()) {
          throw offset_overflow_error();
        }
        fields.year = offset.year;
      }
      // Read as unsigned bytes: a negative field is refused with the large ones.
      auto small = [](const std::optional<std::int64_t>& v, std::optional<std::int64_t>& into) {
        if (!v) return;
        if (*v < 0 || *v >= 256) throw offset_overflow_error();
        into = v;
      };
      small(offset.month, fields.month);
      small(offset.day, fields.day);
      small(offset.hour, fields.hour);
      small(offset.minute, fields.minute);
      small(offset.second, fields.second);
      if (offset.microsecond) fields.microsecond = offset_field_u32(*offset.microsecond);
      fields.nanosecond = offset.nanosecond;
      PyTimestamp stamp;
      stamp.value = out;
      out = timestamp_replace(stamp, fields, nb::handle()).value;
    }
    std::int64_t total = 0;
    if (__builtin_mul_overflow(offset.years, 12, &total) || __builtin_add_overflow(total, offset.months, &total) ||
        __builtin_mul_overflow(total, m, &total)) {
      throw offset_overflow_error();
    }
    if (total != 0) {
      try {
        out = calendar_month_step(out, total);
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
    struct Part {
      std::int64_t amount;
      std::int64_t nanos;
    };
    const Part parts[] = {{offset.weeks, 7 * kNanosPerDay},  {offset.days, kNanosPerDay},
                          {offset.hours, types::kNanosPerHour}, {offset.minutes, types::kNanosPerMinute},
                          {offset.seconds, types::kNanosPerSecond}, {offset.microseconds, 1000},
                          {offset.nanoseconds, 1}};
    std::int64_t f = 0;
    for (const Part& p : parts) {
      std::int64_t v = 0;
      if (__builtin_mul_overflow(p.amount, p.nanos, &v) || __builtin_add_overflow(f, v, &f)) {
        throw offset_overflow_error();
      }
    }
    // A plain DateOffset() with nothing set moves by one day.
    if (!offset.kind && !any_absolute && offset.years == 0 && offset.months == 0 && f == 0) f = kNanosPerDay;
    std::int64_t shift = 0;
    // Landing on the smallest value would read as NaT: that is an overflow too.
    if (__builtin_mul_overflow(f, m, &shift) || __builtin_add_overflow(out, shift, &out) || out == types::kNaT) {
      throw offset_overflow_error();
    }
  }
  if (offset.normalize) {
    const std::int64_t day = floor_div(out, kNanosPerDay);
    // The floor of a valid instant is at least the smallest day start, which may not fit.
    if (__builtin_mul_overflow(day, kNanosPerDay, &out)) throw offset_overflow_error();
  }
  return out;
}

}  // namespace qv::py
