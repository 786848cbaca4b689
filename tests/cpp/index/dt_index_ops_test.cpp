#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/dt_index_ops.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::dt_index_ops_test {
namespace {

using namespace test;
using types::kNanosPerDay;
using types::kNanosPerHour;
using types::kNanosPerMinute;
using types::kNanosPerSecond;

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0) {
  return types::days_from_civil(y, mo, d) * kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute;
}

std::vector<std::int64_t> ns_of(const Index& index) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index_values_slice(index))
    out.push_back(l.is(IndexLabelKind::Datetime64) ? l.as_datetime_ns() : l.as_timedelta_ns());
  return out;
}

std::string error_text(auto&& f) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    return e.text();
  }
  return "no error";
}

TEST(DatetimeIndexRoundTest, TiesToEvenAndNegativeInstants) {
  Index idx = index_from_datetime_ns({30 * kNanosPerSecond, 90 * kNanosPerSecond, -90 * kNanosPerSecond, kNaT});
  idx.set_name(label_name_from_string("t"));
  idx.set_freq("30s");
  const Index r = datetime_index_round(idx, "min");
  EXPECT_EQ(ns_of(r), (std::vector<std::int64_t>{0, 2 * kNanosPerMinute, -2 * kNanosPerMinute, kNaT}));
  EXPECT_TRUE(r.name().has_value());
  EXPECT_FALSE(r.freq().has_value());
  EXPECT_EQ(ns_of(datetime_index_floor(idx, "min")),
            (std::vector<std::int64_t>{0, kNanosPerMinute, -2 * kNanosPerMinute, kNaT}));
  EXPECT_EQ(ns_of(datetime_index_ceil(idx, "min")),
            (std::vector<std::int64_t>{kNanosPerMinute, 2 * kNanosPerMinute, -kNanosPerMinute, kNaT}));
  // Flooring within a step of the smallest value saturates to NaT.
  EXPECT_EQ(ns_of(datetime_index_floor(index_from_datetime_ns({INT64_MIN + 5}), "1s")),
            (std::vector<std::int64_t>{kNaT}));
  EXPECT_EQ(ns_of(datetime_index_floor(idx, "D")), ns_of(datetime_index_floor(idx, "1D")));
  for (const char* bad : {"0s", "-1h", "fortnight"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(datetime_index_round(idx, bad), IndexEngineError);
  }
}

TEST(DatetimeIndexRoundTest, ZonedIndexRoundsLocalTime) {
  // 01:30 at +05:30 is 20:00 UTC of the day before.
  Index idx = index_from_datetime_ns({at(2024, 1, 1, 20)});
  idx.set_tz("+05:30");
  const Index f = datetime_index_floor(idx, "h");
  EXPECT_EQ(ns_of(f), (std::vector<std::int64_t>{at(2024, 1, 1, 19, 30)}));
  EXPECT_EQ(f.tz(), std::optional<std::string>("+05:30"));
  EXPECT_EQ(datetime_index_hour(idx)[0], std::optional<std::int32_t>(1));
  // Rounding into the Paris spring gap raises.
  Index paris = index_from_datetime_ns({at(2024, 3, 31, 0, 59)});  // 01:59 local
  paris.set_tz("Europe/Paris");
  EXPECT_EQ(ns_of(datetime_index_floor(paris, "h")), (std::vector<std::int64_t>{at(2024, 3, 31, 0)}));
  try {
    datetime_index_ceil(paris, "h");  // 02:00 local does not exist
    FAIL();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::TimeZone);
  }
}

TEST(DatetimeIndexTimeOfDayTest, AtTimeAndBetweenTime) {
  const Index idx = index_from_datetime_ns({at(2024, 1, 1, 22), at(2024, 1, 1, 23), at(2024, 1, 2, 1),
                                            at(2024, 1, 2, 12), at(2024, 1, 2, 2)});
  EXPECT_EQ(datetime_indexer_between_time(idx, "22:00", "02:00", true, true),
            (std::vector<std::int64_t>{0, 1, 2, 4}));
  EXPECT_EQ(datetime_indexer_between_time(idx, "22:00", "02:00", false, false), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(datetime_indexer_at_time(idx, "12:00:00"), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(error_text([&] { datetime_indexer_between_time(idx, "22:00", "2pm", true, true); }),
            "DatetimeIndex.indexer_between_time end_time: invalid time \"2pm\"; expected HH:MM, HH:MM:SS, or "
            "fractional seconds");
}

TEST(DatetimeIndexSetOpsTest, UnionOrderAndShortCuts) {
  const std::int64_t a = 1, b = 2, c = 3;
  Index left = index_from_datetime_ns({b, a});
  Index right = index_from_datetime_ns({c, a});
  EXPECT_EQ(ns_of(datetime_index_union(left, right, UnionSort::None)), (std::vector<std::int64_t>{a, b, c}));
  EXPECT_EQ(ns_of(datetime_index_union(left, right, UnionSort::False)), (std::vector<std::int64_t>{b, a, c}));
  left.set_name(label_name_from_string("x"));
  EXPECT_EQ(datetime_index_union(left, index_from_datetime_ns({}), UnionSort::None).id(), left.id());
  EXPECT_FALSE(datetime_index_union(left, right, UnionSort::True).name().has_value());
  EXPECT_EQ(ns_of(datetime_index_intersection(index_from_datetime_ns({c, a, a, b}), right)),
            (std::vector<std::int64_t>{c, a}));
  const Index diff = datetime_index_difference(left, right);
  EXPECT_EQ(ns_of(diff), (std::vector<std::int64_t>{b}));
  EXPECT_TRUE(diff.name().has_value());
  // Zones: mismatched zones combine to UTC, a naive side drops the zone.
  Index paris = index_from_datetime_ns({0});
  paris.set_tz("Europe/Paris");
  Index tokyo = index_from_datetime_ns({kNanosPerDay});
  tokyo.set_tz("Asia/Tokyo");
  EXPECT_EQ(datetime_index_union(paris, tokyo, UnionSort::None).tz(), std::optional<std::string>("UTC"));
  // Three daily labels get their frequency inferred.
  const Index days = datetime_index_union(index_from_datetime_ns({0, 2 * kNanosPerDay}),
                                          index_from_datetime_ns({kNanosPerDay}), UnionSort::None);
  EXPECT_EQ(days.freq(), std::optional<std::string>("D"));
}

TEST(DatetimeIndexDuplicatesTest, UniqueAndDropDuplicates) {
  EXPECT_EQ(ns_of(datetime_index_drop_duplicates(index_from_datetime_ns({5, 5, 3}))),
            (std::vector<std::int64_t>{5, 3}));
  EXPECT_EQ(ns_of(datetime_index_unique(index_from_datetime_ns({5, 5, 3}))), (std::vector<std::int64_t>{5, 3}));
  EXPECT_EQ(error_text([] { datetime_index_unique(index_new({DT(1), DT(1), N(NullKind::NaT)})); }),
            "DatetimeIndex requires homogeneous DatetimeIndex labels");
  EXPECT_EQ(error_text([] { timedelta_index_drop_duplicates(index_new({TD(1), I(1)})); }),
            "TimedeltaIndex requires homogeneous TimedeltaIndex labels");
}

TEST(DatetimeIndexTakeShiftDiffTest, MainPathsAndErrors) {
  Index idx = index_from_datetime_ns({0, kNanosPerDay, 2 * kNanosPerDay, kNaT});
  idx.set_freq("D");
  idx.set_tz("UTC");
  const std::vector<std::uint64_t> every_other = {2, 0};
  const Index t = datetime_index_take(idx, every_other);
  EXPECT_EQ(ns_of(t), (std::vector<std::int64_t>{2 * kNanosPerDay, 0}));
  EXPECT_EQ(t.freq(), std::optional<std::string>("-2D"));
  EXPECT_EQ(t.tz(), std::optional<std::string>("UTC"));
  const std::vector<std::uint64_t> past = {1, 4, 9};
  try {
    datetime_index_take(idx, past);
    FAIL();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::OutOfBounds);
    EXPECT_EQ(e.position(), 4u);
    EXPECT_EQ(e.length(), 4u);
  }
  const Index s = datetime_index_shift(idx, 2, kNanosPerHour);
  EXPECT_EQ(ns_of(s), (std::vector<std::int64_t>{2 * kNanosPerHour, kNanosPerDay + 2 * kNanosPerHour,
                                                 2 * kNanosPerDay + 2 * kNanosPerHour, kNaT}));
  EXPECT_EQ(s.freq(), std::optional<std::string>("D"));
  EXPECT_EQ(ns_of(datetime_index_shift(index_from_datetime_ns({INT64_MAX - 1}), INT64_MAX, 2)),
            (std::vector<std::int64_t>{INT64_MAX}));

  EXPECT_EQ(ns_of(datetime_index_diff(idx, 1)), (std::vector<std::int64_t>{kNaT, kNanosPerDay, kNanosPerDay, kNaT}));
  EXPECT_EQ(ns_of(datetime_index_diff(idx, -1)), (std::vector<std::int64_t>{-kNanosPerDay, -kNanosPerDay, kNaT, kNaT}));
  EXPECT_EQ(ns_of(datetime_index_diff(idx, 0)), (std::vector<std::int64_t>{0, 0, 0, kNaT}));
  EXPECT_EQ(ns_of(datetime_index_diff(idx, 4)), (std::vector<std::int64_t>{kNaT, kNaT, kNaT, kNaT}));
  // An overflowing difference is NaT, not a wrapped value.
  EXPECT_EQ(ns_of(datetime_index_diff(index_from_datetime_ns({INT64_MIN + 1, INT64_MAX}), 1)),
            (std::vector<std::int64_t>{kNaT, kNaT}));
  EXPECT_EQ(datetime_index_isin(index_new({DT(1), DT(kNaT), TD(1)}), std::vector<std::int64_t>{1, kNaT}),
            (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(DatetimeIndexReductionTest, MeanMinMaxStdVar) {
  const Index idx = index_new({DT(-3), DT(kNaT), DT(4), DT(1), N(NullKind::NaT)});
  EXPECT_EQ(datetime_index_mean(idx), std::optional<std::int64_t>(0));  // 2/3 truncates to 0
  EXPECT_EQ(datetime_index_min(idx), std::optional<std::int64_t>(-3));
  EXPECT_EQ(datetime_index_max(idx), std::optional<std::int64_t>(4));
  EXPECT_NEAR(*datetime_index_var(idx), 37.0 / 3.0, 1e-12);
  EXPECT_EQ(datetime_index_std(idx), std::optional<std::int64_t>(3));
  EXPECT_EQ(datetime_index_mean(index_new({DT(kNaT)})), std::nullopt);
  EXPECT_EQ(datetime_index_mean(index_from_datetime_ns({})), std::nullopt);
  EXPECT_EQ(datetime_index_std(index_from_datetime_ns({5})), std::nullopt);
  // The sum does not overflow.
  EXPECT_EQ(datetime_index_mean(index_from_datetime_ns({INT64_MAX, INT64_MAX - 2})),
            std::optional<std::int64_t>(INT64_MAX - 1));
}

TEST(DatetimeIndexNormalizeTest, LocalMidnightsAndPeriods) {
  Index idx = index_from_datetime_ns({at(2024, 1, 1, 23), at(2024, 1, 2, 5), at(2024, 1, 3, 12), kNaT});
  const Index n = datetime_index_normalize(idx);
  EXPECT_EQ(ns_of(n), (std::vector<std::int64_t>{at(2024, 1, 1), at(2024, 1, 2), at(2024, 1, 3), kNaT}));
  Index paris = index_from_datetime_ns({at(2024, 1, 1, 23, 30)});  // 00:30 on the 2nd in Paris
  paris.set_tz("Europe/Paris");
  EXPECT_EQ(ns_of(datetime_index_normalize(paris)), (std::vector<std::int64_t>{at(2024, 1, 1, 23)}));
  const PeriodIndexData p = datetime_index_to_period(paris, "M");
  ASSERT_EQ(p.periods.size(), 1u);
  EXPECT_EQ(p.periods[0].ordinal, (2024 - 1970) * 12 + 0);
  EXPECT_EQ(error_text([&] { datetime_index_to_period(paris, "2M"); }), "to_period: unsupported frequency '2M'");
  EXPECT_EQ(datetime_index_strftime(paris, "%d %H:%M")[0], std::optional<std::string>("02 00:30"));
}

TEST(TimedeltaIndexTest, InferredFreqTable) {
  struct Case {
    std::vector<std::int64_t> values;
    std::optional<std::string> expected;
  };
  const std::int64_t week = 7 * kNanosPerDay;
  const Case cases[] = {
      {{0, 30 * kNanosPerMinute, 60 * kNanosPerMinute}, "30min"},
      {{0, week, 2 * week}, "W-THU"},
      {{kNanosPerDay, kNanosPerDay + 2 * week, kNanosPerDay + 4 * week}, "2W-FRI"},
      {{0, kNanosPerSecond, 3 * kNanosPerSecond}, std::nullopt},
      {{0, 2 * kNanosPerDay, 4 * kNanosPerDay}, "2D"},
      {{2 * kNanosPerHour, kNanosPerHour, 0}, "-1h"},
      {{0, 1500, 3000}, "1500ns"},
      {{0, 0, 0}, std::nullopt},
      {{0, kNanosPerSecond}, std::nullopt},
      {{0, kNanosPerSecond, kNaT}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(timedelta_index_inferred_freq(index_from_timedelta_ns(c.values)), c.expected);
}

TEST(TimedeltaIndexTest, RoundingValuesAndReductions) {
  Index idx = index_from_timedelta_ns({-90 * kNanosPerSecond, kNaT, 150 * kNanosPerSecond});
  idx.set_name(label_name_from_string("d"));
  EXPECT_EQ(ns_of(timedelta_index_round(idx, "min")),
            (std::vector<std::int64_t>{-2 * kNanosPerMinute, kNaT, 2 * kNanosPerMinute}));
  EXPECT_EQ(ns_of(timedelta_index_floor(idx, "min")),
            (std::vector<std::int64_t>{-2 * kNanosPerMinute, kNaT, 2 * kNanosPerMinute}));
  EXPECT_THROW(timedelta_index_ceil(idx, "0s"), IndexEngineError);
  const auto secs = timedelta_index_total_seconds(idx);
  EXPECT_EQ(secs[0], std::optional<double>(-90.0));
  EXPECT_FALSE(secs[1].has_value());
  EXPECT_EQ(timedelta_index_median(idx), std::optional<std::int64_t>(30 * kNanosPerSecond));
  EXPECT_EQ(timedelta_index_median(index_from_timedelta_ns({3, 1, 2})), std::optional<std::int64_t>(2));
  EXPECT_EQ(timedelta_index_median(index_from_timedelta_ns({INT64_MAX, INT64_MAX - 2})),
            std::optional<std::int64_t>(INT64_MAX - 1));
  EXPECT_EQ(timedelta_index_mean(idx), std::optional<std::int64_t>(30 * kNanosPerSecond));
  EXPECT_EQ(timedelta_index_values(index_new({TD(1), DT(2)})), (std::vector<std::int64_t>{1, kNaT}));
  EXPECT_EQ(timedelta_index_optional_values(index_new({TD(1), TD(kNaT), I(3)})),
            (std::vector<std::optional<std::int64_t>>{1, std::nullopt, std::nullopt}));
  EXPECT_EQ(ns_of(timedelta_index_shift(idx, -1, kNanosPerSecond)),
            (std::vector<std::int64_t>{-91 * kNanosPerSecond, kNaT, 149 * kNanosPerSecond}));
  EXPECT_EQ(timedelta_index_isin(idx, std::vector<std::int64_t>{kNaT}), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(error_text([] { require_timedelta_labels(index_new({TD(1), N(NullKind::NaT)})); }),
            "TimedeltaIndex requires homogeneous TimedeltaIndex labels");
  const std::vector<std::uint64_t> pos = {2};
  EXPECT_EQ(ns_of(timedelta_index_take(idx, pos)), (std::vector<std::int64_t>{150 * kNanosPerSecond}));
}

}  // namespace
}  // namespace qv::index::dt_index_ops_test
