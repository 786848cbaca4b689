#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "types/calendar.h"
#include "types/scalar.h"
#include "types/scalar_text.h"
#include "types/timestamp_text.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::types::timestamp_text_test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0,
                std::int64_t s = 0, std::int64_t ns = 0) {
  return days_from_civil(y, mo, d) * kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute +
         s * kNanosPerSecond + ns;
}

TEST(TimestampTextTest, StrftimeDirectives) {
  // Monday 2024-01-01 13:04:05.123456789.
  const std::int64_t t = at(2024, 1, 1, 13, 4, 5, 123456789);
  const std::int64_t may5 = at(2024, 5, 5, 9);
  struct Case {
    std::int64_t ns;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {t, "%Y-%m-%d %H:%M:%S.%f", "2024-01-01 13:04:05.123456"},
      {t, "%C %y %G %g %V %j %u %w %U %W", "20 24 2024 24 01 001 1 1 00 01"},
      {t, "%I %l %p %P %k", "01  1 PM pm 13"},
      {t, "%A %a %B %b %h", "Monday Mon January Jan Jan"},
      {t, "%^a %^B %^A", "MON JANUARY MONDAY"},
      {t, "%c", "Mon Jan  1 13:04:05 2024"},
      {t, "%^c", "MON JAN  1 13:04:05 2024"},
      {t, "%D|%x|%F|%T|%X|%R|%r", "01/01/24|01/01/24|2024-01-01|13:04:05|13:04:05|13:04|01:04:05 PM"},
      {t, "a%nb%tc%%", "a\nb\tc%"},
      {may5, "%-d %_m %e %0e %-H", "5  5  5 05 9"},
      {t, "%z%Z", ""},  // no zone: nothing
      {t, "%Q %-Q %s %E", "%Q %-Q %s %E"},
      {t, "end%", "end%"},
      {t, "end%-", "end%-"},
      // 2021-01-03 is a Sunday in ISO week 53 of 2020.
      {at(2021, 1, 3), "%G-W%V-%u %U %W", "2020-W53-7 01 00"},
      {at(1969, 12, 31, 23, 59, 59, 999999999), "%Y-%m-%d %H:%M:%S.%f %j", "1969-12-31 23:59:59.999999 365"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(strftime_ns(c.ns, c.format, std::nullopt), c.text);
  }
  EXPECT_EQ(strftime_ns(t, "%z %Z %^Z", StrftimeZone{-(5 * 3600 + 30 * 60), "abc"}), "-0530 abc ABC");
  EXPECT_EQ(strftime_ns(t, "%z", StrftimeZone{5 * 3600 + 30 * 60 + 15, "X"}), "+053015");
  EXPECT_EQ(strftime_ns(t, "%z", StrftimeZone{0, "UTC"}), "+0000");
}

TEST(TimestampTextTest, TextsInZones) {
  const std::int64_t summer = at(2024, 7, 1);
  EXPECT_EQ(strftime_in_zone(summer, "%H:%M %Z %z", "Europe/Paris"), "02:00 CEST +0200");
  EXPECT_EQ(strftime_in_zone(summer, "%H:%M %Z %z", "Nowhere/Zone"), "00:00  ");
  EXPECT_EQ(strftime_in_zone(summer, "%H:%M %Z", std::nullopt), "00:00 ");
  EXPECT_EQ(timestamp_text_with_offset(summer, "Europe/Paris"), "2024-07-01 02:00:00+02:00");
  EXPECT_EQ(timestamp_text_with_offset(summer + 500, "Nowhere/Zone"), "2024-07-01 00:00:00.000000500+00:00");
  EXPECT_EQ(zone_abbreviation_at("Europe/Paris", at(2024, 1, 1)), "CET");
  EXPECT_EQ(zone_abbreviation_at(" +05:30 ", 0), "UTC+05:30");
  EXPECT_EQ(zone_abbreviation_at("Z", 0), "UTC");
  EXPECT_THROW(zone_abbreviation_at("europe/paris", 0), TzError);

  EXPECT_EQ(timestamp_default_text(at(2024, 1, 5)), "2024-01-05 00:00:00");
  EXPECT_EQ(timestamp_default_text(at(2024, 1, 5) + 500'000'000), "2024-01-05 00:00:00.500000");
  EXPECT_EQ(timestamp_default_text(at(2024, 1, 5) + 1), "2024-01-05 00:00:00.000000001");
  EXPECT_EQ(month_name_of_ns(at(2024, 2, 29, 23)), "February");
  EXPECT_EQ(month_name_of_ns(-1), "December");
  EXPECT_EQ(month_name_of_ns(kNaT), "NaT");
}

TEST(TimestampTextTest, ParsesTimestamps) {
  struct Case {
    const char* text;
    std::int64_t ns;
    std::optional<std::string> zone;
  };
  const Case cases[] = {
      {"2024-01-05T10:20:30.123456789123", at(2024, 1, 5, 10, 20, 30, 123456789), std::nullopt},
      {"2024-01-05 10", at(2024, 1, 5, 10), std::nullopt},
      {"2024-01-05", at(2024, 1, 5), std::nullopt},
      {" 2024-1-5 1:2:3.5 ", at(2024, 1, 5, 1, 2, 3, 500'000'000), std::nullopt},
      {"2024-01-05 10:20:30+05:30", at(2024, 1, 5, 4, 50, 30), "+05:30"},
      {"2024-01-05T10:20:30-01:00", at(2024, 1, 5, 11, 20, 30), "-01:00"},
      {"2024-01-05 10:20:30Z", at(2024, 1, 5, 10, 20, 30), "UTC"},
      {"2024-02-29", at(2024, 2, 29), std::nullopt},
      {"1677-09-21 00:12:43.145224193", std::numeric_limits<std::int64_t>::min() + 1, std::nullopt},
      {"2262-04-11 23:47:16.854775807", kMax, std::nullopt},
      {"NaT", kNaT, std::nullopt},
      {"2262-04-12 01:47:16.854775807+02:00", kMax, "+02:00"},  // in range only after the offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ZonedInstant r = parse_timestamp_text(c.text);
    EXPECT_EQ(r.ns, c.ns);
    EXPECT_EQ(r.zone, c.zone);
  }
}

// The fixed-position reader of plain texts and the general one (reached through a zone
// suffix) agree on every day of four centuries' worth of leap-year rules.
TEST(TimestampTextTest, PlainAndZonedReadersAgree) {
  for (std::int64_t days = days_from_civil(1700, 1, 1); days <= days_from_civil(2200, 12, 31); days += 1) {
    const std::int64_t ns = days * kNanosPerDay + 3723 * kNanosPerSecond + 5;
    const std::string plain = strftime_ns(ns, "%Y-%m-%dT%H:%M:%S.000000005", std::nullopt);
    ASSERT_EQ(parse_timestamp_text(plain).ns, ns) << plain;
    ASSERT_EQ(parse_timestamp_text(plain + "+00:00").ns, ns) << plain;
  }
}

TEST(TimestampTextTest, RejectsTimestamps) {
  // Every field is read whole: trailing characters fail instead of reading as 0.
  const char* const bad[] = {
      "2024-01-05 10:xx", "2024-01-05 10:20x", "2024-01-05 10:20:30x", "2024-01-05 10:20:30.", "2024-01-05 10:20:30.5x",
      "2024-02-30",       "2023-02-29",       "2024-13-01",          "2024-01-05 24:00",     "2024-01-05 10:60",
      "2024-01-05 10:20:30+5:30", "2024-01-05 10:20:30+24:00", "2024-01-05 10:20 x", "2024-01",
      "2024-01-05-01",    "", "2024-01-05x", "2262-04-11 23:47:16.854775808", "2024-01-05T", "-nat", "1677-09-21 00:12:43.145224192",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      parse_timestamp_text(text);
      ADD_FAILURE() << "parsed";
    } catch (const TypesError& e) {
      EXPECT_EQ(e.kind(), TypesError::Kind::ValueNotParseable);
      EXPECT_EQ(e.target(), "Timestamp");
    }
  }
  try {
    parse_timestamp_text("  2024-01-05 10:xx  ");
  } catch (const TypesError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot parse '2024-01-05 10:xx' as Timestamp");
  }
}

TEST(TimestampTextTest, AddingDurations) {
  const TimestampValue paris{at(2024, 1, 1), "Europe/Paris"};
  const TimestampValue sum = timestamp_add_timedelta_checked(paris, 5);
  EXPECT_EQ(sum.ns, at(2024, 1, 1) + 5);
  EXPECT_EQ(sum.zone, paris.zone);
  for (const TimestampValue& r :
       {timestamp_add_timedelta_checked(paris, kNaT), timestamp_add_timedelta_checked({kNaT, "UTC"}, 5)}) {
    EXPECT_EQ(r.ns, kNaT);
    EXPECT_FALSE(r.zone.has_value());
  }
  try {
    timestamp_add_timedelta_checked({kMax, "UTC"}, 1);
    ADD_FAILURE() << "no overflow";
  } catch (const TimestampOverflowError& e) {
    EXPECT_EQ(std::string(e.what()), "Out of bounds nanosecond timestamp: 9223372036854775808");
    EXPECT_EQ(e.timestamp_ns(), kMax);
    EXPECT_EQ(e.delta_ns(), 1);
    EXPECT_EQ(e.operation(), "Timestamp::add_timedelta");
  }
  // The NaT value is not a sum.
  EXPECT_THROW(timestamp_add_timedelta_checked({std::numeric_limits<std::int64_t>::min() + 1, std::nullopt}, -1),
               TimestampOverflowError);
}

TEST(ScalarTextTest, TextsAndSparseNames) {
  struct Case {
    Scalar value;
    const char* text;
  };
  const Case cases[] = {
      {Scalar::null(), "None"},
      {Scalar::null(NullKind::NaN), "nan"},
      {Scalar::float64(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {Scalar::null(NullKind::NaT), "NaT"},
      {Scalar::boolean(false), "False"},
      {Scalar::int64(-12), "-12"},
      {Scalar::float64(1.5), "1.5"},
      {Scalar::utf8("a b"), "a b"},
      {Scalar::timedelta64(-kNanosPerHour), "-1 days +23:00:00"},
      {Scalar::timedelta64(kNaT), "NaT"},
      {Scalar::datetime64(at(2024, 1, 5) + 500'000'000), "2024-01-05 00:00:00.500000"},
      {Scalar::datetime64(kNaT), "NaT"},
      {Scalar::period(kNaT, PeriodFreq{PeriodFreqKind::Monthly, 0}), "NaT"},
  };
  for (const Case& c : cases) EXPECT_EQ(scalar_to_text(c.value), c.text);

  EXPECT_EQ(sparse_dtype_text({DTypeKind::Int64, Scalar::int64(0)}), "Sparse[int64, 0]");
  EXPECT_EQ(sparse_dtype_text({DTypeKind::Float64, Scalar::float64(std::numeric_limits<double>::quiet_NaN())}),
            "Sparse[float64, nan]");
  EXPECT_EQ(sparse_dtype_text({DType::datetime64("UTC"), Scalar::null(NullKind::NaT)}),
            "Sparse[datetime64[ns], NaT]");
  EXPECT_EQ(sparse_dtype_text({DTypeKind::Categorical, Scalar::null()}), "Sparse[category, None]");
}

TEST(ScalarTextTest, DistinctCountKeysByKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq daily{PeriodFreqKind::Daily, 0};
  struct Case {
    std::vector<Scalar> values;
    std::int64_t count;
  };
  const Case cases[] = {
      {{}, 0},
      {{Scalar::int64(1), Scalar::float64(1.0), Scalar::float64(nan), Scalar::null(), Scalar::utf8("1")}, 3},
      {{Scalar::float64(0.0), Scalar::float64(-0.0)}, 1},
      {{Scalar::null(NullKind::NaN), Scalar::datetime64(kNaT), Scalar::timedelta64(kNaT), Scalar::period(kNaT, daily)},
       0},
      {{Scalar::int64(1), Scalar::timedelta64(1), Scalar::datetime64(1), Scalar::boolean(true)}, 4},
      {{Scalar::period(5, monthly), Scalar::period(5, daily), Scalar::period(5, monthly)}, 2},
      {{Scalar::interval(0.0, 1.0, IntervalClosed::Right, IntervalSubtype{}),
        Scalar::interval(-0.0, 1.0, IntervalClosed::Right, IntervalSubtype{}),
        Scalar::interval(0.0, 1.0, IntervalClosed::Left, IntervalSubtype{})},
       2},
      {{Scalar::utf8("a"), Scalar::utf8("b"), Scalar::utf8("a")}, 2},
  };
  for (const Case& c : cases) {
    const Scalar n = scalar_distinct_count(c.values);
    ASSERT_TRUE(n.is(ScalarTag::Int64));
    EXPECT_EQ(n.as_int64(), c.count);
  }
}

}  // namespace
}  // namespace qv::types::timestamp_text_test
