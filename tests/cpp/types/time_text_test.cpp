#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "types/calendar.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace time_text_test {

using namespace qv::types;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSec = kNanosPerSecond;

std::int64_t at(std::int64_t y, unsigned m, unsigned d, std::int64_t h = 0, std::int64_t mi = 0,
                std::int64_t s = 0, std::int64_t sub_ns = 0) {
  return days_from_civil(y, m, d) * kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute + s * kSec +
         sub_ns;
}

std::string strftime_text(std::int64_t ns, std::string_view format,
                          const std::optional<StrftimeZone>& zone = std::nullopt) {
  std::string out;
  format_strftime(out, ns, format, zone);
  return out;
}

}  // namespace

TEST(DurationText, DaysClockAndFraction) {
  struct Case {
    std::int64_t ns;
    const char* text;
    const char* iso;
  };
  const std::int64_t d1h2m3s4 = kNanosPerDay + 2 * kNanosPerHour + 3 * kNanosPerMinute + 4 * kSec;
  const Case cases[] = {
      {0, "0 days 00:00:00", "P0DT0H0M0S"},
      {1'500'000'000, "0 days 00:00:01.500000", "P0DT0H0M1.5S"},
      {d1h2m3s4, "1 days 02:03:04", "P1DT2H3M4S"},
      {d1h2m3s4 + 500'000'000, "1 days 02:03:04.500000", "P1DT2H3M4.5S"},
      {1'000'000, "0 days 00:00:00.001000", "P0DT0H0M0.001S"},
      {-1, "-1 days +23:59:59.999999999", "P-1DT23H59M59.999999999S"},
      {-kNanosPerDay, "-1 days +00:00:00", "P-1DT0H0M0S"},
      {123, "0 days 00:00:00.000000123", "P0DT0H0M0.000000123S"},
      {kMax, "106751 days 23:47:16.854775807", "P106751DT23H47M16.854775807S"},
      // The smallest real duration: one above NaT, where a naive split overflows.
      {kNaT + 1, "-106752 days +00:12:43.145224193", "P-106752DT0H12M43.145224193S"},
      {kNaT, "NaT", "NaT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_timedelta_ns(c.ns), c.text);
    EXPECT_EQ(format_duration_iso(c.ns), c.iso);
    EXPECT_EQ(format_timedelta_days(c.ns, true), c.text);
  }
  EXPECT_EQ(format_timedelta_days(3 * kNanosPerDay, false), "3 days");
  EXPECT_EQ(format_timedelta_days(-1, false), "-1 days");
  EXPECT_EQ(format_timedelta_days(kNaT, false), "NaT");
}

TEST(DatetimeText, Levels) {
  const std::int64_t t = at(2024, 3, 5, 6, 7, 8, 500'000'000);
  EXPECT_EQ(format_datetime_at_level(t, DatetimeTextLevel::Date), "2024-03-05");
  EXPECT_EQ(format_datetime_at_level(t, DatetimeTextLevel::Seconds), "2024-03-05 06:07:08");
  EXPECT_EQ(format_datetime_at_level(t, DatetimeTextLevel::Millis), "2024-03-05 06:07:08.500");
  EXPECT_EQ(format_datetime_at_level(t, DatetimeTextLevel::Micros), "2024-03-05 06:07:08.500000");
  EXPECT_EQ(format_datetime_at_level(t, DatetimeTextLevel::Nanos), "2024-03-05 06:07:08.500000000");
  // Digits are truncated, never rounded.
  EXPECT_EQ(format_datetime_at_level(at(2024, 3, 5, 0, 0, 0, 5'999'999), DatetimeTextLevel::Millis),
            "2024-03-05 00:00:00.005");
  EXPECT_EQ(format_datetime_at_level(-1, DatetimeTextLevel::Nanos), "1969-12-31 23:59:59.999999999");
  EXPECT_EQ(format_datetime_at_level(-1, DatetimeTextLevel::Date), "1969-12-31");
  EXPECT_EQ(format_datetime_at_level(kNaT, DatetimeTextLevel::Nanos), "NaT");
  EXPECT_EQ(format_datetime_at_level(kNaT + 1, DatetimeTextLevel::Nanos), "1677-09-21 00:12:43.145224193");
  EXPECT_EQ(format_datetime_at_level(kMax, DatetimeTextLevel::Nanos), "2262-04-11 23:47:16.854775807");
}

TEST(DatetimeText, DefaultTextFraction) {
  const std::int64_t t = at(2024, 1, 5);
  EXPECT_EQ(timestamp_default_text(t), "2024-01-05 00:00:00");
  EXPECT_EQ(timestamp_default_text(t + 500'000'000), "2024-01-05 00:00:00.500000");
  EXPECT_EQ(timestamp_default_text(t + 1), "2024-01-05 00:00:00.000000001");
}

TEST(DatetimeText, ZonedIso) {
  struct Case {
    std::int64_t ns;
    std::optional<std::string> zone;
    const char* text;
  };
  const std::int64_t t = at(2024, 1, 2, 3, 4, 5);
  const Case cases[] = {
      {t, std::nullopt, "2024-01-02T03:04:05"},
      {t, "UTC", "2024-01-02T03:04:05+00:00"},
      {t + 250'000'000, "UTC-03:00", "2024-01-02T00:04:05.250000-03:00"},
      {t + 7, "+05:30", "2024-01-02T08:34:05.000000007+05:30"},
      {t, "UTC+00:00", "2024-01-02T03:04:05+00:00"},
      {t, "Europe/Paris", "2024-01-02T03:04:05[Europe/Paris]"},
      // A shift that would leave the range leaves the value as it is.
      {kMax, "UTC+01:00", "2262-04-11T23:47:16.854775807+01:00"},
      {kNaT, "UTC", "NaT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_zoned_timestamp_iso(TimestampValue{c.ns, c.zone}), c.text);
  }
}

TEST(PeriodText, EveryFrequency) {
  using K = PeriodFreqKind;
  struct Case {
    PeriodFreq freq;
    std::int64_t ordinal;
    const char* text;
  };
  const Case cases[] = {
      {{K::Annual, 12}, 54, "2024"},
      {{K::Annual, 12}, -1971, "-1"},
      {{K::Annual, 12}, kMax, "9223372036854777777"},
      {{K::Quarterly, 12}, 216, "2024Q1"},
      {{K::Quarterly, 12}, -1, "1969Q4"},
      {{K::Monthly, 0}, 648, "2024-01"},
      {{K::Monthly, 0}, -1, "1969-12"},
      {{K::Monthly, 0}, -23652, "-001-01"},
      {{K::Weekly, 6}, 1, "1969-12-29/1970-01-04"},
      {{K::Weekly, 6}, 0, "1969-12-22/1969-12-28"},
      {{K::Weekly, 0}, 1, "1969-12-30/1970-01-05"},
      {{K::Daily, 0}, 0, "1970-01-01"},
      {{K::Daily, 0}, 19723, "2024-01-01"},
      {{K::Business, 0}, 0, "1970-01-01"},
      {{K::Business, 0}, 1, "1970-01-02"},
      {{K::Business, 0}, 2, "1970-01-05"},
      {{K::Business, 0}, 5, "1970-01-08"},
      {{K::Business, 0}, -1, "1969-12-31"},
      {{K::Hourly, 0}, 25, "1970-01-02 01:00"},
      {{K::Hourly, 0}, -1, "1969-12-31 23:00"},
      {{K::Minutely, 0}, 61, "1970-01-01 01:01"},
      {{K::Minutely, 0}, -1, "1969-12-31 23:59"},
      {{K::Secondly, 0}, 3661, "1970-01-01 01:01:01"},
      {{K::Secondly, 0}, -1, "1969-12-31 23:59:59"},
      {{K::Milliseconds, 0}, 1500, "1970-01-01 00:00:01.500"},
      {{K::Milliseconds, 0}, -1, "1969-12-31 23:59:59.999"},
      {{K::Microseconds, 0}, 5, "1970-01-01 00:00:00.000005"},
      {{K::Nanoseconds, 0}, -1, "1969-12-31 23:59:59.999999999"},
      {{K::Nanoseconds, 0}, kNaT + 1, "1677-09-21 00:12:43.145224193"},
      {{K::Daily, 0}, kNaT, "NaT"},
      {{K::Weekly, 6}, kNaT, "NaT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PeriodValue p{c.ordinal, c.freq};
    EXPECT_EQ(format_period_text(p), c.text);
    EXPECT_EQ(scalar_fmt(Scalar::period(p)), c.text);
    std::string into = ">";
    period_display_into(into, p);
    EXPECT_EQ(into, std::string(">") + c.text);
  }
}

TEST(PeriodText, ExtremeOrdinalsSaturate) {
  // Week and business-day starts saturate instead of overflowing; the far dates still print.
  for (PeriodFreqKind kind : {PeriodFreqKind::Weekly, PeriodFreqKind::Business, PeriodFreqKind::Daily}) {
    for (std::int64_t o : {kMax, kNaT + 1}) {
      const std::string text = format_period_text(PeriodValue{o, PeriodFreq{kind, 6}});
      EXPECT_FALSE(text.empty());
      EXPECT_NE(text, "NaT");
    }
  }
  EXPECT_EQ(format_period_text(PeriodValue{kMax, PeriodFreq{PeriodFreqKind::Daily, 0}}).substr(0, 1), "2");
}

TEST(Strftime, DirectiveTable) {
  // Friday 2024-01-05 10:20:30.123456789.
  const std::int64_t t = at(2024, 1, 5, 10, 20, 30, 123'456'789);
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2024-01-05 10:20:30"},
      {"%f", "123456"},
      {"%j|%y|%C", "005|24|20"},
      {"%a %A %b %h %B", "Fri Friday Jan Jan January"},
      {"%^a %^A %^b %^B", "FRI FRIDAY JAN JANUARY"},
      {"%-d|%_m|%e|%0e|%-j|%_H", "5| 1| 5|05|5|10"},
      {"%I %l %p %P", "10 10 AM am"},
      {"%u %w", "5 5"},
      {"%U %W %V %G %g", "00 01 01 2024 24"},
      {"%c", "Fri Jan  5 10:20:30 2024"},
      {"%^c", "FRI JAN  5 10:20:30 2024"},
      {"%D %x %F", "01/05/24 01/05/24 2024-01-05"},
      {"%T %X %R %r", "10:20:30 10:20:30 10:20 10:20:30 AM"},
      {"%n%t%%", "\n\t%"},
      {"%Q %-Q %E", "%Q %-Q %E"},
      {"abc%", "abc%"},
      {"abc%-", "abc%-"},
      {"[%z%Z]", "[]"},
      {"no directives", "no directives"},
      {"d\xc3\xa9j\xc3\xa0 %d", "d\xc3\xa9j\xc3\xa0 05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(strftime_text(t, c.format), c.text);
  }
}

TEST(Strftime, ClockAndCalendarEdges) {
  EXPECT_EQ(strftime_text(at(2024, 1, 5, 0, 5), "%I %l %p"), "12 12 AM");
  EXPECT_EQ(strftime_text(at(2024, 1, 5, 12), "%I %p %P"), "12 PM pm");
  EXPECT_EQ(strftime_text(at(2024, 1, 5, 15), "%I %l %k"), "03  3 15");
  EXPECT_EQ(strftime_text(at(1700, 3, 1), "%Y %C %y %G"), "1700 17 00 1700");
  // ISO weeks that belong to the neighbouring year.
  EXPECT_EQ(strftime_text(at(2021, 1, 1), "%G-W%V-%u"), "2020-W53-5");
  EXPECT_EQ(strftime_text(at(2024, 12, 30), "%G-W%V-%u"), "2025-W01-1");
  EXPECT_EQ(strftime_text(at(2020, 12, 31), "%G-W%V %g"), "2020-W53 20");
  // A Sunday 1 January: week 1 counting from Sundays, week 0 counting from Mondays.
  EXPECT_EQ(strftime_text(at(2023, 1, 1), "%U %W %w %u %a"), "01 00 0 7 Sun");
  EXPECT_EQ(strftime_text(at(2024, 12, 31), "%j"), "366");
  // The far ends of the range format without overflow.
  EXPECT_EQ(strftime_text(kNaT, "%Y-%m-%d %H:%M:%S.%f"), "1677-09-21 00:12:43.145224");
  EXPECT_EQ(strftime_text(kMax, "%F %T"), "2262-04-11 23:47:16");
}

TEST(Strftime, ZoneDirectives) {
  const std::int64_t t = at(2024, 1, 5, 10, 20, 30);
  EXPECT_EQ(strftime_text(t, "%z %Z", StrftimeZone{0, "UTC"}), "+0000 UTC");
  EXPECT_EQ(strftime_text(t, "%z", StrftimeZone{-(5 * 3600 + 30 * 60), "X"}), "-0530");
  EXPECT_EQ(strftime_text(t, "%z", StrftimeZone{5 * 3600 + 30 * 60 + 15, "X"}), "+053015");
  EXPECT_EQ(strftime_text(t, "%Z|%^Z", StrftimeZone{3600, "cet"}), "cet|CET");
  std::string appended = "at ";
  format_strftime(appended, t, "%H", std::nullopt);
  EXPECT_EQ(appended, "at 10");
}

TEST(BytesRepr, QuotesAndEscapes) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", "b''"},
      {"abc", "b'abc'"},
      {"a'b", "b\"a'b\""},
      {"a\"b", "b'a\"b'"},
      {"a'\"", "b'a\\'\"'"},
      {"\xff", "b'\\xff'"},
      {"\t\n\r\\", "b'\\t\\n\\r\\\\'"},
      {std::string("\x00\x1f\x7f ~", 5), "b'\\x00\\x1f\\x7f ~'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bytes_repr(c.bytes), c.text);
  }
}

// These go through the zone database.
TEST(ZonedText, OffsetSuffixText) {
  const std::int64_t summer = at(2024, 7, 1);
  EXPECT_EQ(format_zoned_datetime_text(summer, "Europe/Paris"), "2024-07-01 02:00:00+02:00");
  EXPECT_EQ(format_zoned_datetime_text(at(2024, 1, 1), "Europe/Paris"), "2024-01-01 01:00:00+01:00");
  EXPECT_EQ(format_zoned_datetime_text(summer, "UTC"), "2024-07-01 00:00:00+00:00");
  EXPECT_EQ(format_zoned_datetime_text(summer + 250'000'000, "-03:00"),
            "2024-06-30 21:00:00.250000-03:00");
  EXPECT_EQ(format_zoned_datetime_text(summer + 1, "UTC+05:30"), "2024-07-01 05:30:00.000000001+05:30");
  EXPECT_EQ(format_zoned_datetime_text(summer, "Mars/Base"), "2024-07-01 00:00:00+00:00");
  EXPECT_EQ(format_zoned_datetime_text(summer, "America/St_Johns"), "2024-06-30 21:30:00-02:30");
}

TEST(ZonedText, StrftimeInZone) {
  const std::int64_t winter = at(2024, 1, 15, 12);
  const std::int64_t summer = at(2024, 7, 15, 12);
  const char* f = "%Y-%m-%d %H:%M %Z %z";
  EXPECT_EQ(format_datetime_strftime(winter, f, "Europe/Paris"), "2024-01-15 13:00 CET +0100");
  EXPECT_EQ(format_datetime_strftime(summer, f, "Europe/Paris"), "2024-07-15 14:00 CEST +0200");
  EXPECT_EQ(format_datetime_strftime(winter, f, "+05:30"), "2024-01-15 17:30 UTC+05:30 +0530");
  EXPECT_EQ(format_datetime_strftime(winter, f, "UTC"), "2024-01-15 12:00 UTC +0000");
  // An unknown zone, or none, formats the instant itself without zone texts.
  EXPECT_EQ(format_datetime_strftime(winter, f, "Mars/Base"), "2024-01-15 12:00  ");
  EXPECT_EQ(format_datetime_strftime(winter, f, std::nullopt), "2024-01-15 12:00  ");
  EXPECT_EQ(format_datetime_strftime(kNaT, f, "UTC"), "NaT");
  EXPECT_EQ(format_timestamp_strftime(TimestampValue{winter, "Europe/Paris"}, "%H %Z"), "13 CET");
  EXPECT_EQ(format_timestamp_strftime(TimestampValue{winter, std::nullopt}, "%H %Z"), "12 ");
  EXPECT_EQ(format_timestamp_strftime(TimestampValue{kNaT, "UTC"}, "%H"), "NaT");
}

}  // namespace time_text_test
