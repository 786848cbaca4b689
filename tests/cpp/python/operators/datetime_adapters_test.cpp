// One datetime text and one period through the engine's vector conversions.
#include <gtest/gtest.h>

#include <string>

#include "index/period_ordinals.h"
#include "python/operators/datetime_adapters.h"
#include "route_test_support.h"
#include "types/calendar.h"

namespace qv::py::test {

TEST(OperandRoutesDatetimeAdapters, ParseDatetimeString) {
  EXPECT_EQ(error_of([] { py_parse_datetime_string("foo"); }),
            "DateParseError: Unknown datetime string format, unable to parse: foo");
  EXPECT_EQ(error_of([] { py_parse_datetime_string(""); }),
            "DateParseError: Unknown datetime string format, unable to parse: ");

  const ParsedDatetime naive = py_parse_datetime_string("2024-01-02 03:00:00");
  EXPECT_FALSE(naive.zone.has_value());
  const ParsedDatetime aware = py_parse_datetime_string("2024-01-02 03:00:00+01:00");
  ASSERT_TRUE(aware.zone.has_value());
  // The same wall clock one hour east is one hour earlier.
  EXPECT_EQ(naive.ns - aware.ns, types::kNanosPerHour);
}

TEST(OperandRoutesDatetimeAdapters, PeriodAsfreq) {
  const types::PeriodFreq monthly = *index::parse_period_freq("M");
  const types::PeriodFreq daily = *index::parse_period_freq("D");
  const types::PeriodValue jan_2024{(2024 - 1970) * 12, monthly};

  const types::PeriodValue start = period_asfreq_value(jan_2024, "D", "start");
  const types::PeriodValue end = period_asfreq_value(jan_2024, "D", "end");
  EXPECT_EQ(start.freq.kind, daily.kind);
  EXPECT_EQ(end.ordinal - start.ordinal, 30);

  // The missing period is returned as it is, whatever the texts say.
  const types::PeriodValue nat{types::kNaT, monthly};
  EXPECT_EQ(period_asfreq_value(nat, "nonsense", "sideways").ordinal, types::kNaT);

  const std::string bad_how = error_of([&] { period_asfreq_value(jan_2024, "D", "sideways"); });
  EXPECT_EQ(bad_how.rfind("ValueError: ", 0), 0u) << bad_how;
  EXPECT_NE(bad_how.find("how must be 'start' or 'end', got"), std::string::npos) << bad_how;
  EXPECT_EQ(error_of([&] { period_asfreq_value(jan_2024, "nonsense", "end"); }).rfind("ValueError: ", 0), 0u);
}

}  // namespace qv::py::test
