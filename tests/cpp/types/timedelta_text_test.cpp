#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "types/calendar.h"
#include "types/scalar.h"
#include "types/scalar_parse.h"
#include "types/time_text.h"
#include "types/timedelta_text.h"

namespace qv::types::timedelta_text_test {
namespace {

constexpr std::int64_t kS = kNanosPerSecond;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(TimedeltaTextTest, ReadsEveryForm) {
  struct Case {
    const char* text;
    std::int64_t ns;
  };
  const Case cases[] = {
      {"-1 days 02:00:00", -22 * kNanosPerHour},  // the sign covers the terms only
      {"P1DT2H30M", 95400 * kS},
      {"106751 days 23:47:16.854775807", kMax},
      {"1 days 02:03:04.5", kNanosPerDay + 2 * kNanosPerHour + 3 * kNanosPerMinute + 4 * kS + kS / 2},
      {"02:03:04.123456789123", 2 * kNanosPerHour + 3 * kNanosPerMinute + 4 * kS + 123456789},
      {"1d2h", kNanosPerDay + 2 * kNanosPerHour},
      {"1 day 2 hours", kNanosPerDay + 2 * kNanosPerHour},
      {"1.5h", 5400 * kS},
      {"5", 5 * kNanosPerDay},
      {"+01:00:00", kNanosPerHour},
      {"1:75:99", kNanosPerHour + 75 * kNanosPerMinute + 99 * kS},
      {"PT1.5S", 1500 * 1000 * 1000},
      {"P2W", 14 * kNanosPerDay},
      {"P1M", kNanosPerMinute},
      {"-P1D", -kNanosPerDay},
      {"  NaT ", kNaT},
      {"nat", kNaT},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"3 \xC2\xB5s 4 NS", 3004},
      {"2 T", 2 * kNanosPerMinute},
      {"-00:00:00.000000001", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_timedelta_text_or_throw(c.text), c.ns);
    EXPECT_EQ(parse_timedelta_text(c.text), std::optional<std::int64_t>(c.ns));
  }
}

TEST(TimedeltaTextTest, ErrorsCarryTheirTexts) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"106751 days 23:47:16.854775808", "overflow in timedelta computation"},
      {"1e20 days", "invalid timedelta string: 1e20 days"},  // "e" ends the number
      {"1e3 days", "invalid timedelta string: 1e3 days"},
      {"1 days -2 hours", "invalid timedelta string: only leading negative signs are allowed: 1 days -2 hours"},
      {"- 1 days -2 hours", "invalid timedelta string: only leading negative signs are allowed: 1 days -2 hours"},
      {"+1 days", "invalid timedelta string: +1 days"},
      {"-nat", "invalid timedelta string: nat"},
      {"PT1.5M", "invalid timedelta string: PT1.5M"},
      {"P5", "invalid timedelta string: P5"},
      {"1 mins", "invalid timedelta string: 1 mins"},
      {"1 nanosec", "invalid timedelta string: 1 nanosec"},
      {"  -  2 hrs ", "invalid timedelta string: 2 hrs"},
      {"1-2 days", "invalid timedelta string: 1-2 days"},
      {"10:xx", "invalid timedelta string: 10:xx"},
      {"200000 days", "overflow in timedelta computation"},
      {"15251 weeks", "overflow in timedelta computation"},
      // The ISO form abandons an overflow and the general form cannot read the text.
      {"P200000D", "invalid timedelta string: P200000D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(parse_timedelta_text(c.text).has_value());
    try {
      parse_timedelta_text_or_throw(c.text);
      ADD_FAILURE() << "no error";
    } catch (const TimedeltaError& e) {
      EXPECT_EQ(timedelta_error_display(e), c.message);
      EXPECT_EQ(e.category(), ErrorCategory::ValueError);
    }
  }
  const TimedeltaParse overflow = try_parse_timedelta_text("106751 days 23:47:16.854775808");
  EXPECT_EQ(overflow.status, TimedeltaParse::Status::Overflow);
  EXPECT_EQ(overflow.to_error().kind(), TimedeltaError::Kind::Overflow);
  EXPECT_EQ(try_parse_timedelta_text(" 1 days x").to_error().text(), "1 days x");
}

TEST(TimedeltaTextTest, DisplayTextReadsBack) {
  const std::int64_t values[] = {0,   1,   -1, kS / 2, -kNanosPerHour, 95400 * kS, kMax, -106751 * kNanosPerDay + 1,
                                 -22 * kNanosPerHour, 123456789};
  for (const std::int64_t v : values) {
    const std::string text = format_timedelta_ns(v);
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_timedelta_text_or_throw(text), v);
  }
  EXPECT_EQ(format_timedelta_ns(-22 * kNanosPerHour), "-1 days +02:00:00");
  EXPECT_EQ(parse_timedelta_text_or_throw(format_timedelta_ns(kNaT)), kNaT);
}

TEST(TimedeltaTextTest, UnitWordsAndClockForm) {
  EXPECT_EQ(timedelta_unit_nanos(""), kNanosPerDay);
  EXPECT_EQ(timedelta_unit_nanos("WEEKS"), 7 * kNanosPerDay);
  EXPECT_EQ(timedelta_unit_nanos("T"), kNanosPerMinute);
  EXPECT_EQ(timedelta_unit_nanos("L"), 1'000'000);
  EXPECT_EQ(timedelta_unit_nanos("\xC2\xB5s"), 1000);
  for (const char* word : {"mins", "secs", "hrs", "nanosec", "y", "M2"}) EXPECT_FALSE(timedelta_unit_nanos(word)) << word;

  EXPECT_EQ(parse_clock_duration("-1:-30"), -kNanosPerHour - 30 * kNanosPerMinute);
  EXPECT_EQ(parse_clock_duration("0:0:1.5"), kS + kS / 2);
  for (const char* text : {"1", "1:2:3:4", "+:1", "1::2", "1:2:3.", "1:2:.5", "1:2:3.4x", "99999999999:0"}) {
    EXPECT_FALSE(parse_clock_duration(text)) << text;
  }
}

TEST(TimedeltaTextTest, ComponentsFloorTheDays) {
  EXPECT_EQ(timedelta_components(-1), (TimedeltaComponents{-1, 23, 59, 59, 999, 999, 999}));
  EXPECT_EQ(timedelta_components(kNaT), TimedeltaComponents{});
  EXPECT_EQ(timedelta_components(kNanosPerDay + 2 * kNanosPerHour + 3 * kNanosPerMinute + 4 * kS + 5'006'007),
            (TimedeltaComponents{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(timedelta_components(kMax), (TimedeltaComponents{106751, 23, 47, 16, 854, 775, 807}));
}

}  // namespace
}  // namespace qv::types::timedelta_text_test
