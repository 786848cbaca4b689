#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/datetime_kernels.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::datetime_kernels_test {
namespace {

using namespace test;
using types::kNanosPerHour;
using types::kNanosPerMinute;
using types::kNanosPerSecond;

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0) {
  return types::days_from_civil(y, mo, d) * types::kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute;
}

TEST(RoundToMultipleTest, FloorCeilRoundIncludingNegativeInstants) {
  struct Case {
    std::int64_t value, step, floor, ceil, round;
  };
  const Case cases[] = {
      {15, 10, 10, 20, 20},   // tie, 1 is odd: up
      {25, 10, 20, 30, 20},   // tie, 2 is even: down
      {20, 10, 20, 20, 20},   // exact
      {-15, 10, -20, -10, -20},  // tie at a negative instant: -2 is even
      {-25, 10, -30, -20, -20},  // tie: -3 is odd, so up to -2
      {-1, 10, -10, 0, 0},
      {-90 * kNanosPerSecond, kNanosPerMinute, -2 * kNanosPerMinute, -kNanosPerMinute, -2 * kNanosPerMinute},
      {30 * kNanosPerSecond, kNanosPerMinute, 0, kNanosPerMinute, 0},
      {90 * kNanosPerSecond, kNanosPerMinute, kNanosPerMinute, 2 * kNanosPerMinute, 2 * kNanosPerMinute},
      // Before 1970: whole days round toward the day below, never toward zero.
      {-kNanosPerHour, types::kNanosPerDay, -types::kNanosPerDay, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(round_to_multiple(c.value, c.step, RoundMode::Floor), c.floor);
    EXPECT_EQ(round_to_multiple(c.value, c.step, RoundMode::Ceil), c.ceil);
    EXPECT_EQ(round_to_multiple(c.value, c.step, RoundMode::Round), c.round);
  }
}

TEST(RoundToMultipleTest, SaturatesAtTheLimits) {
  EXPECT_EQ(round_to_multiple(INT64_MAX, 1000, RoundMode::Ceil), INT64_MAX);
  EXPECT_EQ(round_to_multiple(INT64_MAX, 1000, RoundMode::Round), INT64_MAX);
  EXPECT_EQ(round_to_multiple(INT64_MIN + 1, 1000, RoundMode::Floor), INT64_MIN);
  EXPECT_EQ(round_to_multiple(INT64_MAX - 1, INT64_MAX, RoundMode::Round), INT64_MAX);
  EXPECT_THROW(round_to_multiple(5, 0, RoundMode::Floor), qv::Panic);
}

TEST(TimeOfDayTest, AcceptedFormsAndRejections) {
  EXPECT_EQ(parse_time_of_day("09:30", "L"), 9 * kNanosPerHour + 30 * kNanosPerMinute);
  EXPECT_EQ(parse_time_of_day(" 09:30:15 ", "L"), 34'215 * kNanosPerSecond);
  EXPECT_EQ(parse_time_of_day("09:30:15.5", "L"), 34'215'500'000'000);
  EXPECT_EQ(parse_time_of_day("23:59:59.999999999", "L"), types::kNanosPerDay - 1);
  for (const char* bad : {"9h30", "24:00", "09:60", "09:30:", "09:30:15.", "09:30:15.1234567891", "09:30x", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_time_of_day(bad, "L"), IndexEngineError);
  }
  try {
    parse_time_of_day("9h30", "DatetimeIndex.indexer_at_time");
    FAIL();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.text(),
              "DatetimeIndex.indexer_at_time: invalid time \"9h30\"; expected HH:MM, HH:MM:SS, or fractional seconds");
  }
}

TEST(TimeOfDayTest, AtTimeAndWindowsAcrossMidnight) {
  const LabelVec labels = {DT(at(2024, 1, 1, 23)), DT(at(2024, 1, 2, 1)), DT(at(2024, 1, 2, 12)),
                           DT(at(2024, 1, 2, 2)),  DT(at(2024, 1, 2, 22)), N(NullKind::NaT),
                           DT(kNaT),               I(0),                   DT(at(1969, 12, 31, 22))};
  const std::int64_t h22 = 22 * kNanosPerHour, h2 = 2 * kNanosPerHour;
  EXPECT_EQ(positions_between_time(labels, h22, h2, true, true), (std::vector<std::int64_t>{0, 1, 3, 4, 8}));
  EXPECT_EQ(positions_between_time(labels, h22, h2, false, false), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(positions_between_time(labels, h2, h22, true, true), (std::vector<std::int64_t>{2, 3, 4, 8}));
  // Before 1970 the time of day still counts from local midnight.
  EXPECT_EQ(positions_at_time(labels, h22), (std::vector<std::int64_t>{4, 8}));
}

TEST(CalendarFieldTest, FieldsOfLabels) {
  const std::int64_t v = at(1970, 1, 1, 23, 59) + 59 * kNanosPerSecond + 123'456'789;
  const LabelVec labels = {DT(v), DT(at(1969, 12, 31, 6)), N(NullKind::NaT), DT(kNaT), S("x")};
  using O = std::optional<std::int32_t>;
  EXPECT_EQ(labels_year(labels), (OptionalI32Values{O(1970), O(1969), {}, {}, {}}));
  EXPECT_EQ(labels_month(labels), (OptionalI32Values{O(1), O(12), {}, {}, {}}));
  EXPECT_EQ(labels_day(labels), (OptionalI32Values{O(1), O(31), {}, {}, {}}));
  EXPECT_EQ(labels_hour(labels), (OptionalI32Values{O(23), O(6), {}, {}, {}}));
  EXPECT_EQ(labels_minute(labels), (OptionalI32Values{O(59), O(0), {}, {}, {}}));
  EXPECT_EQ(labels_second(labels), (OptionalI32Values{O(59), O(0), {}, {}, {}}));
  EXPECT_EQ(labels_microsecond(labels), (OptionalI32Values{O(123'456), O(0), {}, {}, {}}));
  const auto months = labels_month_name(labels);
  EXPECT_EQ(months[0], "January");
  EXPECT_EQ(months[1], "December");
  EXPECT_FALSE(months[2].has_value());
  const auto days = labels_day_name(labels);
  EXPECT_EQ(days[0], "Thursday");
  EXPECT_EQ(days[1], "Wednesday");
  EXPECT_FALSE(days[3].has_value());
}

TEST(CalendarFieldTest, IsoCalendarAtYearEdges) {
  struct Case {
    std::int64_t ns;
    IsoCalendar expected;
  };
  const Case cases[] = {
      {at(1970, 1, 1), {1970, 1, 4}},
      {at(2021, 1, 3), {2020, 53, 7}},  // Sunday of the 53rd week of 2020
      {at(2024, 12, 30), {2025, 1, 1}},
      {at(1969, 12, 29), {1970, 1, 1}},
      {at(2008, 12, 28), {2008, 52, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_calendar_of_ns(c.ns), c.expected);
}

TEST(CollectingLoopTest, ValueLoops) {
  const LabelVec labels = {TD(5), TD(kNaT), TD(7), DT(1), N(NullKind::NaT), DT(kNaT)};
  EXPECT_EQ(datetime_label_values(labels), (std::vector<std::int64_t>{1, kNaT}));
  EXPECT_EQ(present_timedelta_values(labels), (std::vector<std::int64_t>{5, 7}));
  const LeadingTimedeltas lead = leading_timedelta_values(labels);
  EXPECT_EQ(lead.values, (std::vector<std::int64_t>{5}));
  EXPECT_TRUE(lead.stopped);
  EXPECT_FALSE(leading_timedelta_values(LabelVec{TD(1), TD(2)}).stopped);
  const std::vector<std::uint64_t> pos = {3, 0, 4};
  EXPECT_EQ(gathered_datetime_values(labels, pos), (std::vector<std::int64_t>{1, kNaT, kNaT}));
  EXPECT_EQ(gathered_timedelta_values(labels, pos), (std::vector<std::int64_t>{kNaT, 5, kNaT}));
  const std::vector<std::uint64_t> outside = {6};
  EXPECT_THROW(gathered_datetime_values(labels, outside), qv::Panic);
  EXPECT_EQ(rounded_timedelta_values(labels, 10, RoundMode::Ceil),
            (std::vector<std::int64_t>{10, kNaT, 10, kNaT, kNaT, kNaT}));
  EXPECT_EQ(texts_of(Index(IndexLabels::from_labels(decimal_text_labels(std::vector<std::int64_t>{-3, 12})))),
            (std::vector<std::string>{"Utf8(\"-3\")", "Utf8(\"12\")"}));
}

TEST(CollectingLoopTest, LocalisingRaisesInTheGap) {
  const LabelVec ok = {DT(at(2024, 1, 1, 12)), N(NullKind::NaT)};
  EXPECT_EQ(localised_datetime_values(ok, "Europe/Paris"), (std::vector<std::int64_t>{at(2024, 1, 1, 11), kNaT}));
  // One rule with the index path: a label that is not a datetime is refused, not made NaT.
  for (const LabelVec& other : {LabelVec{DT(at(2024, 1, 1, 12)), S("x")}, LabelVec{I(5)}}) {
    try {
      localised_datetime_values(other, "Europe/Paris");
      FAIL();
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
      EXPECT_NE(std::string(e.what()).find("datetime labels only"), std::string::npos);
    }
  }
  const LabelVec gap = {DT(at(2024, 3, 31, 2, 30))};
  try {
    localised_datetime_values(gap, "Europe/Paris");
    FAIL();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::TimeZone);
  }
}

TEST(CollectingLoopTest, StrftimeSkipsMissing) {
  const LabelVec labels = {DT(at(2024, 3, 5, 7, 8)), DT(kNaT)};
  const auto out = formatted_datetime_values(labels, "%Y/%m/%d %H:%M", std::nullopt);
  EXPECT_EQ(out[0], "2024/03/05 07:08");
  EXPECT_FALSE(out[1].has_value());
}

TEST(CheckTzJoinTest, OnlyNonEmptyDatetimeSidesOfDifferentAwarenessFail) {
  Index aware = index_from_datetime_ns({0, 1});
  aware.set_tz("UTC");
  const Index naive = index_from_datetime_ns({0});
  const Index empty_naive = index_from_datetime_ns({});
  const Index texts = index_new({S("a")});
  EXPECT_NO_THROW(check_tz_join(aware, empty_naive));
  EXPECT_NO_THROW(check_tz_join(aware, texts));
  EXPECT_NO_THROW(check_tz_join(naive, naive));
  try {
    check_tz_join(naive, aware);
    FAIL();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::TimeZoneMismatch);
    EXPECT_EQ(e.text(), "Cannot join tz-naive with tz-aware DatetimeIndex");
  }
}

TEST(InferredTypeOrMixedTest, AnyMissingLabelGivesMixed) {
  EXPECT_EQ(inferred_type_or_mixed(LabelVec{S("a"), S("b")}, "string"), "string");
  EXPECT_EQ(inferred_type_or_mixed(LabelVec{S("a"), F(kNaN)}, "string"), "mixed");
  EXPECT_EQ(inferred_type_or_mixed(LabelVec{B(true), P(kNaT, PeriodFreqKind::Monthly)}, "boolean"), "mixed");
}

}  // namespace
}  // namespace qv::index::datetime_kernels_test
