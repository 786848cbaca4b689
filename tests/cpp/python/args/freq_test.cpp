#include <gtest/gtest.h>

#include "python/args/freq_args.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/calendar.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

constexpr std::int64_t kDay = types::kNanosPerDay;
constexpr std::int64_t kHour = types::kNanosPerHour;

// In 128 bits: the first day of the range starts before the smallest instant.
std::int64_t civil_ns(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t tod_ns = 0) {
  return static_cast<std::int64_t>(static_cast<__int128>(types::days_from_civil(y, m, d)) * kDay + tod_ns);
}

std::string opt(const std::optional<std::string>& s) { return s ? *s : "-"; }

}  // namespace

TEST(FreqArgs, OffsetsOfCanonicalTexts) {
  struct Case {
    const char* text;
    const char* name;  // "" when not recognised
    std::int64_t n;
    const char* freqstr;
    const char* anchor;  // "-" when absent
    const char* params;  // "-" when absent
    std::int64_t nanoseconds;
  };
  const Case cases[] = {
      {"3h", "Hour", 3, "h", "-", "-", kHour},
      {"D", "Day", 1, "D", "-", "-", kDay},
      {"-1min", "Minute", -1, "min", "-", "-", 60'000'000'000},
      {"ns", "Nano", 1, "ns", "-", "-", 1},
      {"-2ME", "MonthEnd", -2, "ME", "ME", "-", 0},
      {"B", "BusinessDay", 1, "B", "B", "-", 0},
      {"W-MON", "Week", 1, "W-MON", "W-MON", "weekday=0", 0},
      {"SME-15", "SemiMonthEnd", 1, "SME", "SME-15", "day_of_month=15", 0},
      {"2SMS-3", "SemiMonthBegin", 2, "SMS-3", "SMS-3", "day_of_month=3", 0},
      {"QE-DEC", "QuarterEnd", 1, "QE-DEC", "QE-DEC", "startingMonth=12", 0},
      {"BYS-JUL", "BusinessYearBegin", 1, "BYS-JUL", "BYS-JUL", "month=7", 0},
      {"W", "", 0, "", "", "", 0},
      {"w-mon", "", 0, "", "", "", 0},
      {"SME", "", 0, "", "", "", 0},
      {"QE", "", 0, "", "", "", 0},
      {"QE-Dec", "", 0, "", "", "", 0},
      {"min-MON", "", 0, "", "", "", 0},
      {"12", "", 0, "", "", "", 0},
      {"XYZ", "", 0, "", "", "", 0},
  };
  for (const auto& c : cases) {
    const std::optional<PyDateOffset> o = offset_from_freq_text(c.text);
    if (!*c.name) {
      EXPECT_FALSE(o.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(o.has_value()) << c.text;
    EXPECT_EQ(opt(o->kind), c.name) << c.text;
    EXPECT_EQ(o->n, c.n) << c.text;
    EXPECT_EQ(opt(o->rule_code), c.freqstr) << c.text;
    EXPECT_EQ(opt(o->anchor), c.anchor) << c.text;
    EXPECT_EQ(opt(o->params_text), c.params) << c.text;
    EXPECT_EQ(o->nanoseconds, c.nanoseconds) << c.text;
  }
  EXPECT_EQ(error_of([] { offset_from_freq_text("SME-1"); }),
            "ValueError: day_of_month must be 2<=day_of_month<=27, got 1");
  EXPECT_EQ(error_of([] { week_offset(1, false, 7); }), "ValueError: Day must be 0<=day<=6, got 7");
  EXPECT_EQ(error_of([] { anchored_month_offset("YearEnd", "YE", 1, false, "month", 13); }),
            "ValueError: Month must go from 1 to 12");
  const PyDateOffset plain_week = week_offset(2, true, std::nullopt);
  EXPECT_EQ(opt(plain_week.rule_code), "W");
  EXPECT_EQ(opt(plain_week.params_text), "weekday=None");
  EXPECT_EQ(plain_week.weeks, 1);
  EXPECT_FALSE(plain_week.anchor.has_value());
}

TEST(FreqArgs, TickFrequencies) {
  struct Case {
    const char* text;
    std::int64_t want;
    const char* error;  // "" when it succeeds
  };
  const Case cases[] = {
      {"5", 5, ""},
      {"  2 min ", 120'000'000'000, ""},
      {"\u00a03h\u2003", 3 * kHour, ""},
      {"T", 60'000'000'000, ""},
      {"10L", 10'000'000, ""},
      {"1.5h", 0, "ValueError: unsupported frequency: .5h"},
      {"-1h", 0, "ValueError: unsupported frequency: -1h"},
      {"9999999999999999999s", 0, "ValueError: invalid freq count: 9999999999999999999"},
      {"200000D", 0, "ValueError: frequency overflow"},
      {"", 0, "ValueError: empty freq"},
      {"   ", 0, "ValueError: empty freq"},
  };
  for (const auto& c : cases) {
    if (*c.error) {
      EXPECT_EQ(error_of([&] { tick_freq_nanos(c.text); }), c.error) << c.text;
    } else {
      EXPECT_EQ(tick_freq_nanos(c.text), c.want) << c.text;
    }
  }
}

TEST(FreqArgs, FreqArgumentTexts) {
  EXPECT_EQ(freq_arg_text(new_object(month_end_offset(1)), "date_range"), "ME");
  EXPECT_EQ(freq_arg_text(new_object(hour_offset(3)), "date_range"), "3h");
  EXPECT_EQ(freq_arg_text(new_object(month_end_offset(-2)), "date_range"), "-2ME");
  EXPECT_EQ(freq_arg_text(eval("'W-SUN'"), "date_range"), "W-SUN");
  EXPECT_EQ(error_of([] { freq_arg_text(new_object(PyDateOffset{}), "shift"); }),
            "NotImplementedError: shift(DateOffset(...)) is not supported by quorvin yet");
  EXPECT_EQ(error_of([] { freq_arg_text(eval("3"), "shift"); }).rfind("TypeError: ", 0), 0u);
  EXPECT_EQ(index_arg_freq(eval("[1, 2]")), std::nullopt);
}

TEST(OffsetApply, AppliesOffsetsToInstants) {
  const std::int64_t jan31 = civil_ns(2024, 1, 31, 10 * kHour);
  // NaT stays NaT even where the offset would overflow.
  PyDateOffset huge;
  huge.weeks = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(apply_date_offset(huge, types::kNaT, 1), types::kNaT);
  EXPECT_EQ(error_of([&] { apply_date_offset(huge, 0, 1); }), "OverflowError: offset overflow");

  // Two month ends back from mid-May.
  EXPECT_EQ(apply_date_offset(month_end_offset(2), civil_ns(2024, 5, 15), -1), civil_ns(2024, 3, 31));

  PyDateOffset plain;
  EXPECT_EQ(apply_date_offset(plain, jan31, 1), jan31 + kDay);
  PyDateOffset plain_norm;
  plain_norm.normalize = true;
  EXPECT_EQ(apply_date_offset(plain_norm, jan31, 1), civil_ns(2024, 2, 1));

  PyDateOffset month_less_day;
  month_less_day.months = 1;
  month_less_day.days = -1;
  // The month step clips to Feb 29 first, then a day comes off.
  EXPECT_EQ(apply_date_offset(month_less_day, jan31, 1), civil_ns(2024, 2, 28, 10 * kHour));

  PyDateOffset day31;
  day31.day = 31;
  EXPECT_EQ(error_of([&] { apply_date_offset(day31, civil_ns(2024, 4, 2), 1); }),
            "ValueError: day is out of range for month");
  PyDateOffset hour300;
  hour300.hour = 300;
  EXPECT_EQ(error_of([&] { apply_date_offset(hour300, 0, 1); }), "OverflowError: offset overflow");
  PyDateOffset hour30;
  hour30.hour = 30;
  EXPECT_EQ(error_of([&] { apply_date_offset(hour30, 0, 1); }), "ValueError: hour must be in 0..23");
  PyDateOffset set_fields;
  set_fields.month = 2;
  set_fields.hour = 5;
  set_fields.days = 1;
  // Absolute fields first, then the relative day.
  EXPECT_EQ(apply_date_offset(set_fields, civil_ns(2024, 1, 15, 10 * kHour), 1), civil_ns(2024, 2, 16, 5 * kHour));

  PyDateOffset minus_n;
  minus_n.n = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(error_of([&] { apply_date_offset(minus_n, 0, -1); }), "OverflowError: offset overflow");

  PyDateOffset norm_day = day_offset(0);
  norm_day.normalize = true;
  EXPECT_EQ(apply_date_offset(norm_day, -1, 1), civil_ns(1969, 12, 31));
  EXPECT_EQ(apply_date_offset(hour_offset(3), 0, -2), -6 * kHour);
  EXPECT_EQ(offset_field_u32(4294967295LL), 4294967295u);
  EXPECT_EQ(error_of([] { offset_field_u32(4294967296LL); }), "OverflowError: offset overflow");
  EXPECT_EQ(error_of([] { offset_field_u32(-1); }), "OverflowError: offset overflow");
}

TEST(OffsetApply, AnchoredRolls) {
  struct Case {
    const char* anchor;
    std::int64_t from_days;  // days_from_civil of the start
    std::int64_t steps;
    std::int64_t want_days;
  };
  auto d = [](std::int64_t y, std::uint32_t m, std::uint32_t day) { return types::days_from_civil(y, m, day); };
  const Case cases[] = {
      {"ME", d(2024, 1, 15), 1, d(2024, 1, 31)},
      {"ME", d(2024, 1, 31), 1, d(2024, 2, 29)},
      {"ME", d(2024, 1, 15), -1, d(2023, 12, 31)},
      {"MS", d(2024, 1, 15), 1, d(2024, 2, 1)},
      {"MS", d(2024, 1, 15), -1, d(2024, 1, 1)},
      {"BME", d(2024, 3, 1), 1, d(2024, 3, 29)},   // the 31st is a Sunday
      {"BMS", d(2024, 6, 1), 1, d(2024, 6, 3)},    // the 1st is a Saturday
      {"QE-DEC", d(2024, 2, 10), 1, d(2024, 3, 31)},
      {"QE-DEC", d(2024, 3, 31), 1, d(2024, 6, 30)},
      {"QS-JAN", d(2024, 2, 10), -1, d(2024, 1, 1)},
      {"YE-DEC", d(2024, 6, 1), 1, d(2024, 12, 31)},
      {"YS-JUL", d(2024, 6, 1), 1, d(2024, 7, 1)},
      {"YE-DEC", d(2024, 12, 31), 1, d(2025, 12, 31)},
      {"YE-MAR", d(2024, 6, 1), -1, d(2024, 3, 31)},
      {"BQE-DEC", d(2024, 4, 1), 1, d(2024, 6, 28)},  // June 30 is a Sunday
      {"W-MON", d(2024, 1, 3), 1, d(2024, 1, 8)},   // Wednesday to the next Monday
      {"W-MON", d(2024, 1, 8), 1, d(2024, 1, 15)},
      {"W-MON", d(2024, 1, 3), -1, d(2024, 1, 1)},
      {"B", d(2024, 1, 5), 1, d(2024, 1, 8)},       // Friday to Monday
      {"B", d(2024, 1, 6), -1, d(2024, 1, 5)},      // Saturday back to Friday
      {"B", d(2024, 1, 3), 7, d(2024, 1, 12)},
      {"SME-15", d(2024, 1, 10), 1, d(2024, 1, 15)},
      {"SME-15", d(2024, 1, 15), 1, d(2024, 1, 31)},
      {"SME-15", d(2024, 1, 31), 1, d(2024, 2, 15)},
      {"SMS-15", d(2024, 1, 10), 1, d(2024, 1, 15)},
      {"SMS-15", d(2024, 1, 15), 1, d(2024, 2, 1)},
  };
  const std::int64_t tod = 7 * kHour;
  for (const auto& c : cases) {
    EXPECT_EQ(roll_to_anchored_offset(c.from_days * kDay + tod, c.anchor, c.steps), c.want_days * kDay + tod)
        << c.anchor << " " << c.steps << " from day " << c.from_days;
  }
  EXPECT_THROW(roll_to_anchored_offset(0, "h", 1), qv::Error);
  EXPECT_THROW(roll_to_anchored_offset(0, "QE-XYZ", 1), qv::Error);
  EXPECT_THROW(calendar_month_step(0, std::numeric_limits<std::int64_t>::max()), qv::Error);
  EXPECT_EQ(calendar_month_step(civil_ns(2023, 3, 31, tod), -1), civil_ns(2023, 2, 28, tod));
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(OffsetApply, RollsAtCalendarEdges) {
  struct Case {
    const char* anchor;
    std::int64_t from_days;
    std::int64_t steps;
    std::int64_t want_days;
  };
  auto d = [](std::int64_t y, std::uint32_t m, std::uint32_t day) { return types::days_from_civil(y, m, day); };
  const Case cases[] = {
      {"ME", d(2024, 1, 15), 0, d(2024, 1, 31)},     // zero steps roll forward onto the anchor
      {"MS", d(2024, 1, 15), 0, d(2024, 2, 1)},
      {"ME", d(2000, 2, 1), 1, d(2000, 2, 29)},      // a leap century
      {"ME", d(2100, 2, 1), 1, d(2100, 2, 28)},      // not a leap year
      {"YE-FEB", d(2023, 3, 1), 1, d(2024, 2, 29)},
      {"QE-DEC", d(2024, 5, 31), -2, d(2023, 12, 31)},
      {"BYE-DEC", d(2022, 1, 1), -1, d(2021, 12, 31)},  // Friday the 31st
      {"B", d(2024, 1, 6), 0, d(2024, 1, 8)},        // Saturday, zero steps: on to Monday
      {"B", d(2024, 1, 3), -5, d(2023, 12, 27)},
      {"W-SUN", d(2024, 1, 7), 0, d(2024, 1, 7)},
      {"SMS-15", d(2024, 2, 1), -1, d(2024, 1, 15)},  // from the 1st back to the 15th before
      {"SME-15", d(2024, 1, 20), -1, d(2024, 1, 15)},
      {"SME-15", d(2024, 1, 10), -1, d(2023, 12, 31)},
      {"SME-20", d(2024, 2, 29), 1, d(2024, 3, 20)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roll_to_anchored_offset(c.from_days * kDay, c.anchor, c.steps), c.want_days * kDay)
        << c.anchor << " " << c.steps << " from day " << c.from_days;
  }
  EXPECT_EQ(calendar_month_step(civil_ns(2024, 1, 31), 1), civil_ns(2024, 2, 29));
  EXPECT_EQ(calendar_month_step(civil_ns(2024, 3, 31, 5), -13), civil_ns(2023, 2, 28, 5));
  EXPECT_EQ(calendar_month_step(civil_ns(1969, 12, 31, kDay - 1), 2), civil_ns(1970, 2, 28, kDay - 1));

  // Step counts at the 64-bit limits are refused as errors, never wrapped. The starts sit on
  // the days where a step is added after the roll (a month's 1st or last day).
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* anchor;
    std::int64_t from_days;
    std::int64_t steps;
  } extremes[] = {
      {"B", d(2024, 1, 6), kMin},      {"B", d(2024, 1, 3), kMax},      {"SMS-15", d(2024, 2, 1), kMin},
      {"SME-15", d(2024, 1, 31), kMax}, {"SME-15", d(2024, 1, 10), kMin}, {"W-MON", d(2024, 1, 3), kMin},
      {"ME", d(2024, 1, 15), kMax},    {"QE-DEC", d(2024, 1, 15), kMin}, {"YE-DEC", d(2024, 1, 15), kMax},
  };
  for (const auto& c : extremes) {
    EXPECT_THROW(roll_to_anchored_offset(c.from_days * kDay, c.anchor, c.steps), qv::Error)
        << c.anchor << " " << c.steps;
  }
  PyDateOffset smallest = business_day_offset(kMin);
  EXPECT_EQ(error_of([&] { apply_date_offset(smallest, d(2024, 1, 6) * kDay, 1); }).rfind("ValueError: ", 0), 0u);
}

TEST(OffsetApply, FieldLimitsAndNormalisedRolls) {
  PyDateOffset end = month_end_offset(1);
  end.normalize = true;
  EXPECT_EQ(apply_date_offset(end, civil_ns(2024, 1, 15, 10 * kHour), 1), civil_ns(2024, 1, 31));
  PyDateOffset big_year;
  big_year.year = std::int64_t{1} << 31;
  EXPECT_EQ(error_of([&] { apply_date_offset(big_year, 0, 1); }), "OverflowError: offset overflow");
  PyDateOffset negative_month;
  negative_month.month = -1;
  EXPECT_EQ(error_of([&] { apply_date_offset(negative_month, 0, 1); }), "OverflowError: offset overflow");
  PyDateOffset huge_us;
  huge_us.microsecond = std::int64_t{1} << 32;
  EXPECT_EQ(error_of([&] { apply_date_offset(huge_us, 0, 1); }), "OverflowError: offset overflow");
  PyDateOffset us;
  us.microsecond = 250;
  us.nanosecond = 7;
  EXPECT_EQ(apply_date_offset(us, civil_ns(2024, 1, 1, kHour), 1), civil_ns(2024, 1, 1, kHour) + 250'007);
  PyDateOffset bad_ns;
  bad_ns.nanosecond = 1000;
  EXPECT_EQ(error_of([&] { apply_date_offset(bad_ns, 0, 1); }), "ValueError: nanosecond must be in 0..999");
  // Relative months scaled by the multiplier, then the fixed part.
  PyDateOffset year_and_hour;
  year_and_hour.years = 1;
  year_and_hour.hours = 1;
  EXPECT_EQ(apply_date_offset(year_and_hour, civil_ns(2024, 2, 29), -2), civil_ns(2022, 2, 27, 22 * kHour));
  PyDateOffset months_overflow;
  months_overflow.years = std::numeric_limits<std::int64_t>::max() / 12 + 1;
  EXPECT_EQ(error_of([&] { apply_date_offset(months_overflow, 0, 1); }), "OverflowError: offset overflow");
  // The last representable instant plus a nanosecond overflows; minus one lands on NaT's value.
  EXPECT_EQ(error_of([&] { apply_date_offset(nano_offset(1), std::numeric_limits<std::int64_t>::max(), 1); }),
            "OverflowError: offset overflow");
  EXPECT_EQ(error_of([&] { apply_date_offset(nano_offset(1), std::numeric_limits<std::int64_t>::min() + 1, -1); }),
            "OverflowError: offset overflow");
}

}  // namespace qv::py::test
