#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/period_index_ops.h"
#include "index/period_ordinals.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::period_index_ops_test {
namespace {

using namespace test;

constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};
constexpr PeriodFreq kDaily{PeriodFreqKind::Daily, 0};
constexpr PeriodFreq kQuarterDec{PeriodFreqKind::Quarterly, 12};

std::int64_t day(std::int64_t y, std::uint32_t m, std::uint32_t d) { return types::days_from_civil(y, m, d); }
std::int64_t month(std::int64_t y, std::int64_t m) { return (y - 1970) * 12 + (m - 1); }

std::vector<std::int64_t> ordinals(const PeriodIndexData& index) { return period_index_ordinals(index); }

std::string error_text(auto&& f) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    return e.text();
  }
  return "no error";
}

TEST(PeriodAsfreqTest, MonthlyToDailyAtEitherEnd) {
  PeriodIndexData idx = period_index_from_ordinals(std::vector<std::int64_t>{month(2020, 1), month(2020, 2), kNaT},
                                                   kMonthly);
  idx.name = label_name_from_string("m");
  const PeriodIndexData end = period_index_asfreq(idx, "D", "end");
  EXPECT_EQ(ordinals(end), (std::vector<std::int64_t>{day(2020, 1, 31), day(2020, 2, 29), kNaT}));
  EXPECT_TRUE(end.freq.has_value() && *end.freq == kDaily);
  EXPECT_TRUE(end.periods[2].freq == kDaily);
  ASSERT_TRUE(end.name.has_value());
  EXPECT_EQ(ordinals(period_index_asfreq(idx, "D", "start")),
            (std::vector<std::int64_t>{day(2020, 1, 1), day(2020, 2, 1), kNaT}));
  // An empty how means end; round is asfreq at the end.
  EXPECT_EQ(ordinals(period_index_asfreq(idx, "D", "")), ordinals(end));
  EXPECT_EQ(ordinals(period_index_round(idx, "D")), ordinals(end));
}

TEST(PeriodAsfreqTest, WeekendDaysToBusinessDays) {
  const PeriodIndexData sat = period_index_from_ordinals(std::vector<std::int64_t>{day(2024, 1, 6)}, kDaily);
  EXPECT_EQ(ordinals(period_index_asfreq(sat, "B", "end")),
            (std::vector<std::int64_t>{business_day_ordinal(day(2024, 1, 5))}));
  EXPECT_EQ(ordinals(period_index_asfreq(sat, "B", "start")),
            (std::vector<std::int64_t>{business_day_ordinal(day(2024, 1, 8))}));
}

TEST(PeriodAsfreqTest, BadFrequencyAndHowTexts) {
  const PeriodIndexData idx = period_index_from_ordinals(std::vector<std::int64_t>{0}, kMonthly);
  EXPECT_EQ(error_text([&] { period_index_asfreq(idx, "2M", "end"); }), "asfreq: unsupported frequency '2M'");
  EXPECT_EQ(error_text([&] { period_index_asfreq(idx, "D", " Middle "); }),
            "asfreq how must be 'start' or 'end', got \"middle\"");
  EXPECT_EQ(error_text([&] { period_index_to_timestamp(idx, "middle"); }),
            "to_timestamp how must be 'start' or 'end', got \"middle\"");
}

TEST(PeriodTimestampsTest, HowTextsAndEnds) {
  PeriodIndexData idx = period_index_from_ordinals(std::vector<std::int64_t>{month(2020, 1), kNaT}, kMonthly);
  idx.name = label_name_from_string("p");
  const std::int64_t start = day(2020, 1, 1) * types::kNanosPerDay;
  const std::int64_t last = day(2020, 2, 1) * types::kNanosPerDay - 1;
  const auto values = [](const Index& i) {
    std::vector<std::int64_t> out;
    for (const IndexLabel& l : index_values_slice(i)) out.push_back(l.as_datetime_ns());
    return out;
  };
  EXPECT_EQ(values(period_index_to_timestamp(idx, "  END ")), (std::vector<std::int64_t>{last, kNaT}));
  EXPECT_EQ(values(period_index_to_timestamp(idx, "")), (std::vector<std::int64_t>{start, kNaT}));
  EXPECT_EQ(values(period_index_to_timestamp(idx, "b")), (std::vector<std::int64_t>{start, kNaT}));
  EXPECT_EQ(values(period_index_end_time(idx)), (std::vector<std::int64_t>{last, kNaT}));
  const Index st = period_index_start_time(idx);
  EXPECT_EQ(values(st), (std::vector<std::int64_t>{start, kNaT}));
  ASSERT_TRUE(st.name().has_value());
}

TEST(PeriodFieldsTest, RepresentativeInstant) {
  using O = std::optional<std::int32_t>;
  const PeriodIndexData m = period_index_from_ordinals(std::vector<std::int64_t>{month(2020, 2), kNaT}, kMonthly);
  EXPECT_EQ(period_index_day(m), (OptionalI32Values{O(29), {}}));
  EXPECT_EQ(period_index_month(m), (OptionalI32Values{O(2), {}}));
  EXPECT_EQ(period_index_year(m), (OptionalI32Values{O(2020), {}}));
  const PeriodIndexData d = period_index_from_ordinals(std::vector<std::int64_t>{day(1969, 12, 31)}, kDaily);
  EXPECT_EQ(period_index_hour(d), (OptionalI32Values{O(23)}));
  EXPECT_EQ(period_index_minute(d), (OptionalI32Values{O(59)}));
  EXPECT_EQ(period_index_second(d), (OptionalI32Values{O(59)}));
  const auto text = period_index_strftime(m, "%Y-%m-%d");
  EXPECT_EQ(text[0], "2020-02-29");
  EXPECT_FALSE(text[1].has_value());
}

TEST(PeriodDiffTest, ShiftsAndFrequencyMismatch) {
  PeriodIndexData idx =
      period_index_from_ordinals(std::vector<std::int64_t>{month(2020, 1), month(2020, 3), month(2020, 4)}, kMonthly);
  using O = std::optional<std::int64_t>;
  EXPECT_EQ(period_index_diff(idx, 1), (std::vector<O>{{}, O(2), O(1)}));
  EXPECT_EQ(period_index_diff(idx, -2), (std::vector<O>{O(-3), {}, {}}));
  EXPECT_EQ(period_index_diff(idx, 0), (std::vector<O>{O(0), O(0), O(0)}));
  EXPECT_EQ(period_index_diff(idx, 3), (std::vector<O>{{}, {}, {}}));
  EXPECT_EQ(period_index_diff(idx, INT64_MIN), (std::vector<O>{{}, {}, {}}));
  idx.periods[1].freq = kDaily;
  EXPECT_EQ(period_index_diff(idx, 1), (std::vector<O>{{}, {}, {}}));
  // A NaT ordinal subtracts like any value, saturating.
  const PeriodIndexData nat = period_index_from_ordinals(std::vector<std::int64_t>{5, kNaT}, kMonthly);
  EXPECT_EQ(period_index_diff(nat, -1), (std::vector<O>{O(INT64_MAX), {}}));
  EXPECT_EQ(period_index_diff(nat, 1), (std::vector<O>{{}, O(INT64_MIN)}));
}

TEST(PeriodMaskTakeUniqueTest, MainPathsAndErrors) {
  PeriodIndexData idx = period_index_from_ordinals(std::vector<std::int64_t>{200, 200, 199, kNaT}, kQuarterDec);
  EXPECT_EQ(period_index_isna(idx), (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(period_index_notnull(idx), (std::vector<std::uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(ordinals(period_index_unique(idx)), (std::vector<std::int64_t>{200, 199, kNaT}));
  const std::vector<std::uint64_t> pos = {2, 0};
  EXPECT_EQ(ordinals(period_index_take(idx, pos)), (std::vector<std::int64_t>{199, 200}));
  for (std::uint64_t bad : {std::uint64_t{4}, static_cast<std::uint64_t>(-1)}) {
    const std::vector<std::uint64_t> p = {0, bad};
    try {
      period_index_take(idx, p);
      FAIL();
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::OutOfBounds);
      EXPECT_EQ(e.position(), bad);
      EXPECT_EQ(e.length(), 4u);
    }
  }
  // Quarters anchored in another month are other periods.
  PeriodIndexData mixed = period_index_from_ordinals(std::vector<std::int64_t>{200, 200}, kQuarterDec);
  mixed.periods[1].freq.anchor = 3;
  EXPECT_EQ(period_index_unique(mixed).periods.size(), 2u);
  EXPECT_EQ(period_index_duplicated(idx, 0), (std::vector<std::uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(period_index_duplicated(idx, 1), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(period_index_duplicated(idx, 2), (std::vector<std::uint8_t>{1, 1, 0, 0}));
}

TEST(PeriodEqualityTest, EqualsAndIdentical) {
  PeriodIndexData a = period_index_from_ordinals(std::vector<std::int64_t>{1, 2}, kMonthly);
  PeriodIndexData b = period_index_copy(a);
  EXPECT_TRUE(period_index_equals(a, b));
  EXPECT_TRUE(period_index_identical(a, b));
  b.name = label_name_from_string("x");
  EXPECT_TRUE(period_index_equals(a, b));
  EXPECT_FALSE(period_index_identical(a, b));
  b.name.reset();
  b.periods[1].ordinal = 3;
  EXPECT_FALSE(period_index_equals(a, b));
  // Without labels the freqs decide; none differs from a frequency.
  PeriodIndexData e1 = period_index_from_ordinals(std::vector<std::int64_t>{}, kMonthly);
  PeriodIndexData e2 = e1;
  e2.freq.reset();
  EXPECT_TRUE(period_index_equals(e1, e2));
  EXPECT_FALSE(period_index_identical(e1, e2));
  e1.freq.reset();
  EXPECT_TRUE(period_index_identical(e1, e2));
}

}  // namespace
}  // namespace qv::index::period_index_ops_test
