#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "index/datetime_fields.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::test::datetime_fields_test {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kHour = 3600 * kSecond;
constexpr std::int64_t kDay = 24 * kHour;

std::int64_t at(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t hours = 0) {
  return types::days_from_civil(y, m, d) * kDay + hours * kHour;
}

using Fields = DatetimeFieldValues;
using Flags = DatetimeFlagValues;
constexpr auto kAbsent = std::nullopt;

TEST(DatetimeFields, CalendarFieldsPerLabel) {
  const Index idx = index_new({DT(at(2020, 2, 29, 12)), DT(at(2020, 12, 31)), DT(at(2021, 1, 1)), DT(-1),
                               DT(kNaT), N(NullKind::NaT), I(5)});
  EXPECT_EQ(datetime_index_dayofweek(idx), (Fields{5, 3, 4, 2, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_dayofyear(idx), (Fields{60, 366, 1, 365, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_days_in_month(idx), (Fields{29, 31, 31, 31, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_quarter(idx), (Fields{1, 4, 1, 4, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_weekofyear(idx), (Fields{9, 53, 53, 1, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_nanosecond(idx), (Fields{0, 0, 0, 999, kAbsent, kAbsent, kAbsent}));
  EXPECT_EQ(datetime_index_is_leap_year(idx), (Flags{1, 1, 0, 0, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_month_start(idx), (Flags{0, 0, 1, 0, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_month_end(idx), (Flags{1, 1, 0, 1, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_quarter_start(idx), (Flags{0, 0, 1, 0, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_quarter_end(idx), (Flags{0, 1, 0, 1, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_year_start(idx), (Flags{0, 0, 1, 0, 2, 2, 2}));
  EXPECT_EQ(datetime_index_is_year_end(idx), (Flags{0, 1, 0, 1, 2, 2, 2}));
}

TEST(DatetimeFields, LeapYearsWeeksAndExtremes) {
  const Index idx = index_from_datetime_ns({at(1900, 6, 1), at(2000, 6, 1), at(2021, 1, 4), at(2024, 12, 30),
                                            at(2026, 1, 1), kNaT + 1, INT64_MAX, 1234});
  EXPECT_EQ(datetime_index_is_leap_year(idx), (Flags{0, 1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(datetime_index_weekofyear(idx), (Fields{22, 22, 1, 1, 1, 38, 15, 1}));
  EXPECT_EQ(datetime_index_nanosecond(idx), (Fields{0, 0, 0, 0, 0, 193, 807, 234}));
}

TEST(DatetimeFields, WallClockInTheIndexZone) {
  const std::int64_t t = at(2021, 1, 1, 3);
  const Index naive = index_from_datetime_ns({t});
  EXPECT_EQ(datetime_index_is_year_start(naive), (Flags{1}));
  EXPECT_FALSE(datetime_index_is_normalized(naive));
  for (const char* zone : {"-05:00", "America/New_York"}) {
    const Index zoned = index_with_tz(index_from_datetime_ns({t, kNaT}), zone);
    EXPECT_EQ(datetime_index_is_year_end(zoned), (Flags{1, 2})) << zone;
    EXPECT_EQ(datetime_index_dayofyear(zoned), (Fields{366, kAbsent})) << zone;
    EXPECT_FALSE(datetime_index_is_normalized(zoned)) << zone;
    const LocalDatetimeLabels local = datetime_labels_local(zoned);
    EXPECT_EQ(debug_texts({local.labels().begin(), local.labels().end()}),
              (std::vector<std::string>{"Datetime64(" + std::to_string(t - 5 * kHour) + ")", "Datetime64(" +
                                                                                                 std::to_string(kNaT) +
                                                                                                 ")"}))
        << zone;
  }
  // Midnight in the zone is 05:00 UTC.
  EXPECT_TRUE(datetime_index_is_normalized(index_with_tz(index_from_datetime_ns({at(2021, 1, 1, 5)}), "-05:00")));
  // An unusable zone leaves the stored values.
  Index odd = index_from_datetime_ns({t});
  odd.set_tz("Not/AZone");
  EXPECT_EQ(datetime_index_is_year_start(odd), (Flags{1}));
  EXPECT_EQ(datetime_labels_local(odd).labels()[0].as_datetime_ns(), t);
  // Without a zone the labels are borrowed, not copied.
  EXPECT_EQ(datetime_labels_local(naive).labels().data(), index_values_slice(naive).data());
}

TEST(DatetimeFields, NormalizedAndLazyRanges) {
  EXPECT_TRUE(datetime_index_is_normalized(index_new({})));
  EXPECT_TRUE(datetime_index_is_normalized(index_from_datetime_ns({kNaT})));
  EXPECT_TRUE(datetime_index_is_normalized(index_new({DT(at(1960, 3, 1)), S("x"), DT(kNaT)})));
  EXPECT_FALSE(datetime_index_is_normalized(index_from_datetime_ns({-1})));
  const auto range = index_from_datetime_range(at(2020, 1, 30), kDay, 3);
  ASSERT_TRUE(range);
  EXPECT_EQ(datetime_index_days_in_month(*range), (Fields{31, 31, 29}));
  EXPECT_EQ(datetime_index_is_month_end(*range), (Flags{0, 1, 0}));
  EXPECT_EQ(range->labels().materialised_if_built(), nullptr);
  EXPECT_TRUE(datetime_index_dayofweek(index_new({})).empty());
}

TEST(TimedeltaComponents, NormalisedForm) {
  const std::int64_t mixed = kDay + 2 * kSecond + 3'000 + 4;
  const Index idx = index_new({TD(-1), TD(mixed), TD(kNaT), DT(0), TD(-kDay), TD(INT64_MAX)});
  EXPECT_EQ(timedelta_index_days(idx), (TimedeltaComponentValues{-1, 1, kAbsent, kAbsent, -1, 106751}));
  EXPECT_EQ(timedelta_index_seconds(idx), (TimedeltaComponentValues{86399, 2, kAbsent, kAbsent, 0, 85636}));
  EXPECT_EQ(timedelta_index_microseconds(idx), (TimedeltaComponentValues{999999, 3, kAbsent, kAbsent, 0, 854775}));
  EXPECT_EQ(timedelta_index_nanoseconds(idx), (TimedeltaComponentValues{999, 4, kAbsent, kAbsent, 0, 807}));
}

}  // namespace
}  // namespace qv::index::test::datetime_fields_test
