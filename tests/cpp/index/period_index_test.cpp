#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/period_index.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::test::period_index_test {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86'400 * kSecond;

std::int64_t day_of(std::int64_t y, std::uint32_t m, std::uint32_t d) { return types::days_from_civil(y, m, d); }

PeriodValue pv(std::int64_t ordinal, PeriodFreqKind kind, std::uint8_t anchor = 0) {
  return PeriodValue{ordinal, PeriodFreq{kind, anchor}};
}

PeriodIndex record(std::vector<PeriodValue> periods, std::optional<PeriodFreq> freq = std::nullopt) {
  return PeriodIndex{std::move(periods), std::nullopt, freq};
}

std::string conversion_error(const auto& f) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
    return e.text();
  }
  return "<no error>";
}

constexpr auto kAbsent = std::nullopt;
constexpr auto M = PeriodFreqKind::Monthly;
constexpr auto Q = PeriodFreqKind::Quarterly;

TEST(PeriodCalendar, FreqNames) {
  const std::vector<std::pair<PeriodFreq, std::string>> cases = {
      {{PeriodFreqKind::Annual, 1}, "Y-JAN"},    {{PeriodFreqKind::Annual, 12}, "Y-DEC"},
      {{PeriodFreqKind::Annual, 0}, "Y-DEC"},    {{Q, 11}, "Q-NOV"},
      {{M, 7}, "M"},                             {{PeriodFreqKind::Weekly, 0}, "W-MON"},
      {{PeriodFreqKind::Weekly, 6}, "W-SUN"},    {{PeriodFreqKind::Daily, 0}, "D"},
      {{PeriodFreqKind::Business, 0}, "B"},      {{PeriodFreqKind::Hourly, 0}, "h"},
      {{PeriodFreqKind::Minutely, 0}, "min"},    {{PeriodFreqKind::Secondly, 0}, "s"},
      {{PeriodFreqKind::Milliseconds, 0}, "ms"}, {{PeriodFreqKind::Microseconds, 0}, "us"},
      {{PeriodFreqKind::Nanoseconds, 0}, "ns"},
  };
  for (const auto& [freq, name] : cases) EXPECT_EQ(period_freq_name(freq), name);
}

TEST(PeriodCalendar, StartsOfKnownPeriods) {
  EXPECT_EQ(period_start(0, {PeriodFreqKind::Annual, 12}), 0);
  EXPECT_EQ(period_start(0, {PeriodFreqKind::Annual, 1}), day_of(1969, 2, 1) * kDay);
  EXPECT_EQ(period_start(0, {Q, 11}), day_of(1969, 12, 1) * kDay);
  EXPECT_EQ(period_start(0, {PeriodFreqKind::Weekly, 6}), day_of(1969, 12, 22) * kDay);
  EXPECT_EQ(period_start(0, {PeriodFreqKind::Business, 0}), 0);
  EXPECT_EQ(period_start(1, {PeriodFreqKind::Business, 0}), kDay);
  EXPECT_EQ(period_start(2, {PeriodFreqKind::Business, 0}), 4 * kDay);
  EXPECT_EQ(period_start(-1, {PeriodFreqKind::Business, 0}), -kDay);  // the Wednesday before
  EXPECT_EQ(period_start(3, {PeriodFreqKind::Hourly, 0}), 3 * 3600 * kSecond);
  EXPECT_EQ(period_start(-7, {PeriodFreqKind::Nanoseconds, 0}), -7);
  // Saturday 1970-01-03 belongs to the Monday after it.
  EXPECT_EQ(datetime_to_period_ordinal(2 * kDay + 5, {PeriodFreqKind::Business, 0}), 2);
  EXPECT_EQ(datetime_to_period_ordinal(day_of(1969, 1, 31) * kDay, {PeriodFreqKind::Annual, 1}), -1);
  EXPECT_EQ(datetime_to_period_ordinal(day_of(1969, 2, 1) * kDay, {PeriodFreqKind::Annual, 1}), 0);
}

TEST(PeriodCalendar, OrdinalOfAnInstantHoldsIt) {
  const std::vector<PeriodFreq> freqs = {
      {PeriodFreqKind::Annual, 12}, {PeriodFreqKind::Annual, 3}, {Q, 12}, {Q, 11}, {M, 0},
      {PeriodFreqKind::Weekly, 6},  {PeriodFreqKind::Weekly, 2}, {PeriodFreqKind::Daily, 0},
      {PeriodFreqKind::Business, 0}, {PeriodFreqKind::Hourly, 0}, {PeriodFreqKind::Minutely, 0},
      {PeriodFreqKind::Secondly, 0}, {PeriodFreqKind::Milliseconds, 0}, {PeriodFreqKind::Microseconds, 0},
      {PeriodFreqKind::Nanoseconds, 0},
  };
  const std::vector<std::int64_t> instants = {0, -1, 123'456'789'012'345'678, -987'654'321'098'765'432,
                                              day_of(2024, 2, 29) * kDay + 5, day_of(1999, 12, 31) * kDay - 1};
  for (const PeriodFreq& f : freqs) {
    for (const std::int64_t t : instants) {
      const std::int64_t o = datetime_to_period_ordinal(t, f);
      const std::int64_t weekday = types::floor_mod(types::floor_div(t, kDay) + 3, 7);
      if (f.kind == PeriodFreqKind::Business && weekday >= 5) {
        EXPECT_GT(period_start(o, f), t);  // a weekend rolls forward
        continue;
      }
      EXPECT_LE(period_start(o, f), t) << period_freq_name(f) << " " << t;
      const std::int64_t end = f.kind == PeriodFreqKind::Business ? period_start(o, f) + kDay : period_start(o + 1, f);
      EXPECT_GT(end, t) << period_freq_name(f) << " " << t;
    }
  }
  EXPECT_EQ(conversion_error([] { datetime_to_period_ordinal(kNaT, {M, 0}); }),
            "DatetimeIndex to_period failed: invalid or NaT datetime nanos -9223372036854775808");
}

TEST(PeriodCalendar, ConversionFailures) {
  const std::string prefix = "PeriodIndex timestamp conversion failed: ";
  EXPECT_EQ(conversion_error([] { period_start(2'562'048, {PeriodFreqKind::Hourly, 0}); }),
            prefix + "hourly ordinal overflow");
  EXPECT_EQ(conversion_error([] { period_start(INT64_MAX / 2, {PeriodFreqKind::Weekly, 0}); }),
            prefix + "weekly ordinal overflow");
  EXPECT_EQ(conversion_error([] { period_start(INT64_MAX, {PeriodFreqKind::Business, 0}); }),
            prefix + "business-day ordinal overflow");
  EXPECT_EQ(conversion_error([] { period_start(INT64_MAX, {PeriodFreqKind::Annual, 12}); }),
            prefix + "fiscal ordinal overflow");
  EXPECT_EQ(conversion_error([] { period_start(1'000'000'000'000, {M, 0}); }), prefix + "year out of range");
  EXPECT_EQ(conversion_error([] { period_start(INT64_MAX / 86'400 + 1, {PeriodFreqKind::Daily, 0}); }),
            prefix + "day offset overflow");
  EXPECT_EQ(conversion_error([] { period_start(1'000'000, {PeriodFreqKind::Daily, 0}); }),
            prefix + "nanosecond timestamp overflow");
  EXPECT_EQ(conversion_error([] { period_field_instant(pv(INT64_MAX, PeriodFreqKind::Daily)); }),
            prefix + "period ordinal overflow");
  EXPECT_EQ(conversion_error([] { period_qyear(pv(INT64_MAX, Q)); }), prefix + "qyear out of range");
  // The first failing period ends a field operation.
  EXPECT_EQ(conversion_error([] {
              period_index_weekday(record({pv(0, M), pv(INT64_MAX, M), pv(INT64_MAX, PeriodFreqKind::Hourly)}));
            }),
            prefix + "period ordinal overflow");
}

TEST(PeriodIndexFields, RepresentativeInstants) {
  const PeriodIndex feb = record({pv(12 * 50 + 1, M), pv(kNaT, M)});
  EXPECT_EQ(period_index_days_in_month(feb), (DatetimeFieldValues{29, kAbsent}));
  EXPECT_EQ(period_index_is_leap_year(feb), (DatetimeFlagValues{kFlagTrue, kFlagAbsent}));
  EXPECT_EQ(period_index_dayofyear(feb), (DatetimeFieldValues{60, kAbsent}));
  EXPECT_EQ(period_index_weekday(feb), (DatetimeFieldValues{5, kAbsent}));
  EXPECT_EQ(period_index_week(feb), (DatetimeFieldValues{9, kAbsent}));
  EXPECT_EQ(period_index_quarter(feb), (DatetimeFieldValues{1, kAbsent}));
  EXPECT_EQ(period_index_qyear(feb), (std::vector<std::int32_t>{2020, -1}));
  EXPECT_TRUE(period_index_hasnans(feb));

  for (const std::uint8_t anchor : {std::uint8_t{12}, std::uint8_t{3}, std::uint8_t{11}}) {
    const PeriodIndex q = record({pv(200, Q, anchor), pv(-1, Q, anchor)});
    EXPECT_EQ(period_index_quarter(q), (DatetimeFieldValues{1, 4}));
    EXPECT_EQ(period_index_qyear(q), (std::vector<std::int32_t>{2020, 1969}));
  }

  // Friday 31 December 2021 as a business day: its own day, not the weekend after it.
  const std::int64_t friday = datetime_to_period_ordinal(day_of(2021, 12, 31) * kDay, {PeriodFreqKind::Business, 0});
  const PeriodIndex b = record({pv(friday, PeriodFreqKind::Business)});
  EXPECT_EQ(period_index_weekday(b), (DatetimeFieldValues{4}));
  EXPECT_EQ(period_index_dayofyear(b), (DatetimeFieldValues{365}));
  EXPECT_EQ(period_index_qyear(b), (std::vector<std::int32_t>{2021}));

  // An hourly period is read at its start; an annual one on its last day.
  const std::int64_t hour = datetime_to_period_ordinal(day_of(2020, 12, 31) * kDay + 23 * 3600 * kSecond,
                                                       {PeriodFreqKind::Hourly, 0});
  EXPECT_EQ(period_index_dayofyear(record({pv(hour, PeriodFreqKind::Hourly), pv(50, PeriodFreqKind::Annual, 6)})),
            (DatetimeFieldValues{366, 182}));
  EXPECT_EQ(period_index_qyear(record({pv(50, PeriodFreqKind::Annual, 6), pv(hour, PeriodFreqKind::Hourly)})),
            (std::vector<std::int32_t>{2020, 2020}));
  EXPECT_TRUE(period_index_week(record({})).empty());
  EXPECT_FALSE(period_index_hasnans(record({pv(1, M)})));
}

TEST(PeriodIndexOrder, MonotonicAndUnique) {
  struct Case {
    const char* what;
    std::vector<PeriodValue> periods;
    bool increasing;
    bool decreasing;
    bool unique;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true, true, true},
      {"one", {pv(3, M)}, true, true, true},
      {"turning", {pv(600, M), pv(602, M), pv(601, M)}, false, false, true},
      {"turning with repeat", {pv(600, M), pv(602, M), pv(600, M)}, false, false, false},
      {"equal pair", {pv(600, M), pv(600, M)}, true, true, false},
      {"falling", {pv(3, M), pv(2, M), pv(1, M)}, false, true, true},
      {"nat first", {pv(kNaT, M), pv(0, M)}, true, false, true},
      {"kinds order first", {pv(5, PeriodFreqKind::Annual, 12), pv(1, M)}, true, false, true},
      {"anchors differ", {pv(5, Q, 3), pv(5, Q, 12)}, true, false, true},
      {"anchor ignored for monthly", {pv(5, M, 3), pv(5, M, 9)}, true, true, false},
  };
  for (const Case& c : cases) {
    const PeriodIndex r = record(c.periods);
    EXPECT_EQ(period_index_is_monotonic_increasing(r), c.increasing) << c.what;
    EXPECT_EQ(period_index_is_monotonic_decreasing(r), c.decreasing) << c.what;
    EXPECT_EQ(period_index_is_unique(r), c.unique) << c.what;
    EXPECT_EQ(period_index_has_duplicates(r), !c.unique) << c.what;
  }
}

TEST(PeriodIndexTexts, DtypeAndFreq) {
  EXPECT_EQ(period_index_dtype_text(record({}, PeriodFreq{M, 0})), "period[M]");
  EXPECT_EQ(period_index_dtype_text(record({})), "period[unknown]");
  EXPECT_EQ(period_index_dtype_text(record({pv(1, Q, 11)}, PeriodFreq{M, 0})), "period[Q-NOV]");
  EXPECT_EQ(period_index_freq_text(record({pv(1, PeriodFreqKind::Weekly, 6)})), std::optional<std::string>("W-SUN"));
  EXPECT_EQ(period_index_freq_text(record({})), std::nullopt);
}

TEST(PeriodIndexPutmask, FillsAndChecks) {
  PeriodIndex r = record({pv(1, M), pv(kNaT, M), pv(3, M)}, PeriodFreq{M, 0});
  r.name = label_name_from_str("p");
  const std::vector<std::uint8_t> mask = {0, 1, 0};
  const PeriodIndex out = period_index_putmask(r, mask, pv(7, M, 4));
  ASSERT_EQ(out.periods.size(), 3u);
  EXPECT_EQ(out.periods[1].ordinal, 7);
  EXPECT_EQ(out.periods[2].ordinal, 3);
  EXPECT_EQ(out.name->text, "p");
  ASSERT_TRUE(out.freq);
  EXPECT_EQ(out.freq->kind, M);

  try {
    period_index_putmask(r, mask, pv(7, PeriodFreqKind::Daily));
    FAIL() << "no error";
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.message(), "invalid argument: putmask: replacement frequency Daily does not match index frequency Monthly");
  }
  try {
    period_index_putmask(record({pv(1, Q, 12)}), std::vector<std::uint8_t>{1}, pv(1, Q, 3));
    FAIL() << "no error";
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.text(), "putmask: replacement frequency Quarterly(3) does not match index frequency Quarterly(12)");
  }
  try {
    period_index_putmask(r, std::vector<std::uint8_t>{1, 0}, pv(7, PeriodFreqKind::Daily));
    FAIL() << "no error";
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::LengthMismatch);
    EXPECT_EQ(e.expected(), 3u);
    EXPECT_EQ(e.actual(), 2u);
    EXPECT_EQ(e.text(), "putmask: mask length must match index length");
  }
  const PeriodIndex empty = period_index_putmask(record({}, PeriodFreq{M, 0}), {}, pv(1, PeriodFreqKind::Daily));
  EXPECT_TRUE(empty.periods.empty());
  EXPECT_EQ(empty.freq->kind, M);
}

}  // namespace
}  // namespace qv::index::test::period_index_test
