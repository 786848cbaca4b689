#include <gtest/gtest.h>

#include "frame/datetime/datetime_text.h"
#include "frame/model/frame_error.h"
#include "types/calendar.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {
namespace datetime_text_test_local {

std::int64_t ns_of(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t secs = 0) {
  return types::days_from_civil(y, m, d) * types::kNanosPerDay + secs * types::kNanosPerSecond;
}

std::optional<std::int64_t> naive(std::string_view text, const DatetimeTextRule& rule = {}) {
  const std::optional<types::ZonedInstant> r = read_datetime_text(text, rule);
  if (!r || r->zone) return std::nullopt;
  return r->ns;
}

TEST(DatetimeText, InferredForms) {
  EXPECT_EQ(naive("2020-01-02"), ns_of(2020, 1, 2));
  EXPECT_EQ(naive(" 2020-01-02T03:04:05.25 "), ns_of(2020, 1, 2, 3 * 3600 + 4 * 60 + 5) + 250'000'000);
  EXPECT_EQ(naive("1/2/2020"), ns_of(2020, 1, 2));
  EXPECT_EQ(naive("12-31-2020 23:59"), ns_of(2020, 12, 31, 23 * 3600 + 59 * 60));
  DatetimeTextRule dayfirst;
  dayfirst.dayfirst = true;
  EXPECT_EQ(naive("1/2/2020", dayfirst), ns_of(2020, 2, 1));
  EXPECT_EQ(naive("31.12.2020", dayfirst), ns_of(2020, 12, 31));
  EXPECT_EQ(naive("NaT"), types::kNaT);
  EXPECT_EQ(naive("  "), types::kNaT);
  // Never a swapped or rolled-over date.
  for (const char* bad : {"31/12/2020", "2/30/2020", "1/2/20", "1/2-2020", "2020/01/02", "1/2/2020 25:00", "x"}) {
    EXPECT_FALSE(read_datetime_text(bad, {})) << bad;
  }
  EXPECT_FALSE(read_datetime_text("12/31/2020", dayfirst));
  const std::optional<types::ZonedInstant> zoned = read_datetime_text("2020-01-02T01:00:00+01:00", {});
  ASSERT_TRUE(zoned && zoned->zone);
  EXPECT_EQ(zoned->ns, ns_of(2020, 1, 2));
  EXPECT_EQ(*zoned->zone, "+01:00");
}

TEST(DatetimeText, Formats) {
  const DatetimeFormat format("%d %b %Y, %I:%M:%S.%f %p");
  EXPECT_EQ(format.read("2 feb 2021, 12:00:01.5 AM"), ns_of(2021, 2, 2, 1) + 500'000'000);
  EXPECT_EQ(format.read("2 Feb 2021, 1:00:00.000000001 pm"), ns_of(2021, 2, 2, 13 * 3600) + 1);
  EXPECT_FALSE(format.read("2 Feb 2021, 1:00:00.0 pm tail"));
  EXPECT_FALSE(format.read("2 Feb 2021, 13:00:00.0 pm"));
  EXPECT_FALSE(format.read("29 Feb 2021, 1:00:00.0 pm"));
  EXPECT_EQ(DatetimeFormat("%y%m%d").read("991231"), ns_of(1999, 12, 31));
  EXPECT_EQ(DatetimeFormat("%y%m%d").read("681231"), ns_of(2068, 12, 31));
  // Fields a format leaves out take 1900-01-01 00:00.
  EXPECT_EQ(DatetimeFormat("%H:%M").read("10:30"), ns_of(1900, 1, 1, 10 * 3600 + 30 * 60));
  for (const char* bad : {"%Y-%j", "%Y %z", "%Y %Z", "%Y%", "%c"}) {
    EXPECT_THROW(DatetimeFormat{bad}, FrameError) << bad;
  }
  DatetimeTextRule rule;
  rule.format = &format;
  EXPECT_EQ(naive("NaT", rule), types::kNaT);
  EXPECT_FALSE(read_datetime_text("2021-02-02", rule));
}

}  // namespace datetime_text_test_local
}  // namespace
}  // namespace qv::frame
