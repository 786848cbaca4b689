#include <gtest/gtest.h>

#include <date/date.h>
#include <date/iso_week.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "types/calendar_fields.h"
#include "types/types_error.h"

namespace calendar_test {

using namespace qv::types;

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

TimestampValue ts(std::int64_t ns, std::optional<std::string> zone = std::nullopt) {
  return TimestampValue{ns, std::move(zone)};
}

TimestampValue day_ts(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t ns_of_day = 0) {
  return ts(days_from_civil(y, m, d) * kNanosPerDay + ns_of_day);
}

struct DateFields {
  std::int64_t y;
  std::uint32_t m;
  std::uint32_t d;
  std::uint32_t weekday;
  std::uint32_t day_of_year;
  std::uint32_t month_length;
  bool month_end;
  std::uint32_t iso_week;
};

TEST(CalendarFields, DatesAcrossLeapYearsAndBeforeTheEpoch) {
  const DateFields cases[] = {
      {1969, 12, 31, 2, 365, 31, true, 1},
      {1970, 1, 1, 3, 1, 31, false, 1},
      {2024, 2, 29, 3, 60, 29, true, 9},
      {2024, 3, 1, 4, 61, 31, false, 9},
      {2024, 12, 31, 1, 366, 31, true, 1},
      {2023, 2, 28, 1, 59, 28, true, 9},
      {2023, 3, 1, 2, 60, 31, false, 9},
      {2100, 2, 28, 6, 59, 28, true, 8},
      {2000, 2, 29, 1, 60, 29, true, 9},
      {1900, 3, 1, 3, 60, 31, false, 9},    // 1900 is not a leap year
      {1677, 9, 22, 2, 265, 30, false, 38},
      {1704, 2, 29, 4, 60, 29, true, 9},
      {1700, 3, 1, 0, 60, 31, false, 9},    // 1700 is not a leap year either
      {2021, 1, 3, 6, 3, 31, false, 53},    // still week 53 of 2020
      {2024, 12, 30, 0, 365, 31, false, 1}, // already week 1 of 2025
      {2026, 1, 1, 3, 1, 31, false, 1},
      {2015, 12, 31, 3, 365, 31, true, 53},
      {2027, 1, 1, 4, 1, 31, false, 53},
  };
  for (const DateFields& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // The last nanosecond of the day must give the same fields as midnight.
    for (std::int64_t ns_of_day : {std::int64_t{0}, kNanosPerDay - 1}) {
      const TimestampValue t = day_ts(c.y, c.m, c.d, ns_of_day);
      EXPECT_EQ(datetime_weekday(t), c.weekday);
      EXPECT_EQ(datetime_day_of_year(t), c.day_of_year);
      EXPECT_EQ(day_of_year(t), c.day_of_year);
      EXPECT_EQ(timestamp_month_length(t), c.month_length);
      EXPECT_EQ(daysinmonth(t), c.month_length);
      EXPECT_EQ(datetime_is_month_end(t), c.month_end);
      EXPECT_EQ(datetime_iso_week(t), c.iso_week);
    }
  }
}

// Every day of 1677-2262 (the whole nanosecond range) against an independent calendar.
TEST(CalendarFields, AgreesWithReferenceCalendarOverTheWholeRange) {
  using namespace date;
  const std::int64_t first = days_from_civil(1677, 9, 22);
  const std::int64_t final_day = days_from_civil(2262, 4, 11);
  for (std::int64_t d = first; d <= final_day; ++d) {
    const sys_days day{days{d}};
    const year_month_day ymd{day};
    const iso_week::year_weeknum_weekday iso{day};
    const TimestampValue t = ts(d * kNanosPerDay + 12 * kNanosPerHour);
    const auto yday = (day - sys_days{ymd.year() / January / 1}).count() + 1;
    const unsigned mlen = static_cast<unsigned>((ymd.year() / ymd.month() / last).day());
    ASSERT_EQ(datetime_weekday(t), (weekday{day}.c_encoding() + 6) % 7) << d;
    ASSERT_EQ(datetime_day_of_year(t), static_cast<std::uint32_t>(yday)) << d;
    ASSERT_EQ(timestamp_month_length(t), mlen) << d;
    ASSERT_EQ(datetime_iso_week(t), static_cast<unsigned>(iso.weeknum())) << d;
  }
}

TEST(CalendarFields, NaTHasNoFields) {
  const TimestampValue nat = ts(kNaT, "UTC");
  EXPECT_FALSE(datetime_weekday(nat));
  EXPECT_FALSE(datetime_day_of_year(nat));
  EXPECT_FALSE(timestamp_month_length(nat));
  EXPECT_FALSE(datetime_is_month_end(nat));
  EXPECT_FALSE(datetime_iso_week(nat));
  // The smallest real instant splits without overflow.
  EXPECT_EQ(datetime_day_of_year(ts(kI64Min + 1)), 264u);  // 1677-09-21
  EXPECT_EQ(datetime_weekday(ts(kI64Max)), 4u);            // 2262-04-11, a Friday
}

TEST(DurationFields, Components) {
  struct Case {
    std::int64_t ns;
    std::int64_t days, seconds, micros, nanos;
    bool time_of_day;
  };
  const std::int64_t D = kNanosPerDay;
  const Case cases[] = {
      {0, 0, 0, 0, 0, false},
      {-1, -1, 86399, 999999, 999, true},
      {-2 * D, -2, 0, 0, 0, false},
      {D + 3'723'004'005'006, 1, 3723, 4005, 6, true},
      {-D - 1'500'000'000, -2, 86398, 500000, 0, true},
      {kI64Max, 106751, 85636, 854775, 807, true},
      {kI64Min + 1, -106752, 763, 145224, 193, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(timedelta_days(c.ns), c.days);
    EXPECT_EQ(timedelta_seconds(c.ns), c.seconds);
    EXPECT_EQ(timedelta_microseconds(c.ns), c.micros);
    EXPECT_EQ(timedelta_nanoseconds(c.ns), c.nanos);
    EXPECT_EQ(timedelta_has_time_of_day(c.ns), c.time_of_day);
  }
  EXPECT_FALSE(timedelta_days(kNaT));
  EXPECT_FALSE(timedelta_seconds(kNaT));
  EXPECT_FALSE(timedelta_microseconds(kNaT));
  EXPECT_FALSE(timedelta_nanoseconds(kNaT));
  EXPECT_FALSE(timedelta_has_time_of_day(kNaT));
}

TEST(TimestampArithmetic, AddNormalizeAndPosixSeconds) {
  const TimestampValue paris = ts(1'000, "Europe/Paris");
  const TimestampValue sum = timestamp_add_timedelta(paris, 500);
  EXPECT_EQ(sum.ns, 1'500);
  EXPECT_EQ(sum.zone, "Europe/Paris");
  for (const TimestampValue& r : {timestamp_add_timedelta(ts(kI64Max, "UTC"), 1), timestamp_add_timedelta(paris, kNaT),
                                  timestamp_add_timedelta(ts(kNaT, "UTC"), 5),
                                  timestamp_add_timedelta(ts(kI64Min + 1, "UTC"), -1)}) {
    EXPECT_EQ(r.ns, kNaT);
    EXPECT_FALSE(r.zone.has_value());
  }

  const TimestampValue midnight = timestamp_normalize(ts(-1, "UTC"));
  EXPECT_EQ(midnight.ns, -kNanosPerDay);
  EXPECT_EQ(midnight.zone, "UTC");
  EXPECT_EQ(timestamp_normalize(ts(kNanosPerDay + 5)).ns, kNanosPerDay);
  // Midnight of the first representable day lies before the range.
  const TimestampValue early = timestamp_normalize(ts(kI64Min + 1, "UTC"));
  EXPECT_EQ(early.ns, kNaT);
  EXPECT_FALSE(early.zone.has_value());
  EXPECT_EQ(timestamp_normalize(ts(kNaT)).ns, kNaT);

  EXPECT_EQ(timestamp_posix_seconds(ts(1'000'000'400)), 1.0);  // rounded to microseconds
  EXPECT_EQ(timestamp_posix_seconds(ts(1'500'000'000)), 1.5);
  EXPECT_EQ(timestamp_posix_seconds(ts(-1'000)), -0.000001);
  EXPECT_EQ(timestamp_posix_seconds(ts(1'704'067'200'123'456'789)), 1704067200.123457);
  try {
    timestamp_posix_seconds(ts(kNaT));
    FAIL() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::ValueIsMissing);
    EXPECT_EQ(e.null_kind(), NullKind::NaT);
  }
}

TEST(PeriodArithmetic, CompareAndSubtract) {
  const PeriodFreq weekly_sun{PeriodFreqKind::Weekly, 6};
  const PeriodFreq weekly_mon{PeriodFreqKind::Weekly, 0};
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq monthly_other_anchor{PeriodFreqKind::Monthly, 7};  // the anchor is ignored here

  EXPECT_EQ(period_cmp({5, weekly_sun}, {5, weekly_mon}), std::partial_ordering::unordered);
  EXPECT_FALSE(period_sub({5, weekly_sun}, {5, weekly_mon}));
  EXPECT_EQ(period_cmp({5, monthly}, {3, kDailyFreq}), std::partial_ordering::unordered);

  EXPECT_EQ(period_cmp({5, monthly}, {3, monthly_other_anchor}), std::partial_ordering::greater);
  EXPECT_EQ(period_cmp({3, weekly_sun}, {3, weekly_sun}), std::partial_ordering::equivalent);
  EXPECT_EQ(period_cmp({kNaT, monthly}, {-5, monthly}), std::partial_ordering::less);

  EXPECT_EQ(period_sub({5, monthly}, {3, monthly_other_anchor}), 2);
  EXPECT_EQ(period_sub({kI64Max, monthly}, {-1, monthly}), kI64Max);
  EXPECT_EQ(period_sub({kNaT, monthly}, {1, monthly}), kI64Min);
}

}  // namespace

}  // namespace calendar_test
