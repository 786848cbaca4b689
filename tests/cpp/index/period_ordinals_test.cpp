#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/period_ordinals.h"
#include "types/calendar.h"

namespace qv::index::test::period_ordinals_test {
namespace {

using types::PeriodFreqKind;
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86'400 * kSecond;

std::int64_t at(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t seconds = 0) {
  return types::days_from_civil(y, m, d) * kDay + seconds * kSecond;
}
PeriodFreq f(PeriodFreqKind kind, std::uint8_t anchor = 0) { return PeriodFreq{kind, anchor}; }

std::string error_text(const auto& fn) {
  try {
    fn();
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
    return e.text();
  }
  return "<no error>";
}

TEST(PeriodOrdinals, ParsePeriodFreq) {
  const std::pair<const char*, std::optional<PeriodFreq>> cases[] = {
      {"q", f(PeriodFreqKind::Quarterly, 12)},  {"q-nov", f(PeriodFreqKind::Quarterly, 11)},
      {"Ms", f(PeriodFreqKind::Milliseconds)},  {"mS", f(PeriodFreqKind::Milliseconds)},
      {"min", f(PeriodFreqKind::Minutely)},     {"W", f(PeriodFreqKind::Weekly, 6)},
      {"w-mon", f(PeriodFreqKind::Weekly, 0)},  {"A-jan", f(PeriodFreqKind::Annual, 1)},
      {"Y-DEC", f(PeriodFreqKind::Annual, 12)}, {"yearly", f(PeriodFreqKind::Annual, 12)},
      {"h", f(PeriodFreqKind::Hourly)},         {"T", f(PeriodFreqKind::Minutely)},
      {"b", f(PeriodFreqKind::Business)},       {"us", f(PeriodFreqKind::Microseconds)},
      {"Nanoseconds", f(PeriodFreqKind::Nanoseconds)},
      {"MS", std::nullopt},  {"L", std::nullopt},      {"U", std::nullopt},   {"N", std::nullopt},
      {"QE-DEC", std::nullopt}, {"YE-JAN", std::nullopt}, {"W-MONDAY", std::nullopt},
      {"2M", std::nullopt},  {"", std::nullopt},       {"Q-XYZ", std::nullopt}, {"M-JAN", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    const std::optional<PeriodFreq> got = parse_period_freq(text);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_EQ(period_freq_debug(*got), period_freq_debug(*want)) << text;
    }
  }
}

// The ordinal of an instant, and the first and last instant of that period.
TEST(PeriodOrdinals, EveryFrequencyAround1970) {
  struct Case {
    PeriodFreq freq;
    std::int64_t instant, ordinal, start, end;
  };
  const Case cases[] = {
      {f(PeriodFreqKind::Annual, 12), at(1969, 12, 31, 86399), -1, at(1969, 1, 1), at(1970, 1, 1) - 1},
      {f(PeriodFreqKind::Annual, 1), at(1970, 1, 15), 0, at(1969, 2, 1), at(1970, 2, 1) - 1},
      {f(PeriodFreqKind::Annual, 6), at(1970, 7, 1), 1, at(1970, 7, 1), at(1971, 7, 1) - 1},
      {f(PeriodFreqKind::Quarterly, 12), at(1970, 1, 1), 0, at(1970, 1, 1), at(1970, 4, 1) - 1},
      {f(PeriodFreqKind::Quarterly, 11), at(1969, 12, 5), 0, at(1969, 12, 1), at(1970, 3, 1) - 1},
      {f(PeriodFreqKind::Quarterly, 12), at(1969, 11, 30), -1, at(1969, 10, 1), at(1970, 1, 1) - 1},
      {f(PeriodFreqKind::Monthly), at(1969, 12, 31), -1, at(1969, 12, 1), at(1970, 1, 1) - 1},
      {f(PeriodFreqKind::Monthly), at(1970, 2, 28), 1, at(1970, 2, 1), at(1970, 3, 1) - 1},
      {f(PeriodFreqKind::Weekly, 6), at(1969, 12, 28), 0, at(1969, 12, 22), at(1969, 12, 29) - 1},
      {f(PeriodFreqKind::Weekly, 6), at(1970, 1, 1), 1, at(1969, 12, 29), at(1970, 1, 5) - 1},
      {f(PeriodFreqKind::Weekly, 0), at(1969, 12, 29), 0, at(1969, 12, 23), at(1969, 12, 30) - 1},
      {f(PeriodFreqKind::Weekly, 0), at(1970, 1, 1), 1, at(1969, 12, 30), at(1970, 1, 6) - 1},
      {f(PeriodFreqKind::Daily), at(1969, 12, 31, 3600), -1, at(1969, 12, 31), at(1970, 1, 1) - 1},
      {f(PeriodFreqKind::Business), at(1970, 1, 1), 0, at(1970, 1, 1), at(1970, 1, 2) - 1},
      {f(PeriodFreqKind::Business), at(1970, 1, 2, 7), 1, at(1970, 1, 2), at(1970, 1, 3) - 1},
      {f(PeriodFreqKind::Business), at(1970, 1, 3), 2, at(1970, 1, 5), at(1970, 1, 6) - 1},
      {f(PeriodFreqKind::Business), at(1969, 12, 31), -1, at(1969, 12, 31), at(1970, 1, 1) - 1},
      {f(PeriodFreqKind::Hourly), -1, -1, -3600 * kSecond, -1},
      {f(PeriodFreqKind::Minutely), 61 * kSecond, 1, 60 * kSecond, 120 * kSecond - 1},
      {f(PeriodFreqKind::Secondly), -kSecond - 1, -2, -2 * kSecond, -kSecond - 1},
      {f(PeriodFreqKind::Milliseconds), -1, -1, -1'000'000, -1},
      {f(PeriodFreqKind::Microseconds), 1'500, 1, 1'000, 1'999},
      {f(PeriodFreqKind::Nanoseconds), -7, -7, -7, -7},
  };
  for (const Case& c : cases) {
    const std::string name(period_freq_name(c.freq));
    EXPECT_EQ(datetime_to_period_ordinal(c.instant, c.freq), c.ordinal) << name << " " << c.instant;
    const PeriodValue p{c.ordinal, c.freq};
    EXPECT_EQ(period_to_timestamp(p, PeriodHow::Start), c.start) << name;
    EXPECT_EQ(period_to_timestamp(p, PeriodHow::End), c.end) << name;
  }
}

TEST(PeriodOrdinals, LeapYears) {
  const PeriodFreq monthly = f(PeriodFreqKind::Monthly);
  // February ends on the 29th in 2000 and 2024, on the 28th in 1900 and 2100.
  const std::pair<std::int64_t, std::uint32_t> februaries[] = {{2000, 29}, {2024, 29}, {1900, 28}, {2100, 28}, {1972, 29}};
  for (const auto& [year, last] : februaries) {
    const std::int64_t o = datetime_to_period_ordinal(at(year, 2, 10), monthly);
    EXPECT_EQ(o, 12 * (year - 1970) + 1);
    EXPECT_EQ(period_to_timestamp({o, monthly}, PeriodHow::End), at(year, 2, last, 86399) + kSecond - 1) << year;
  }
  // Day ordinals stay continuous across 29 February.
  const PeriodFreq daily = f(PeriodFreqKind::Daily);
  EXPECT_EQ(datetime_to_period_ordinal(at(2024, 3, 1), daily) - datetime_to_period_ordinal(at(2024, 2, 28), daily), 2);
  EXPECT_EQ(period_representative_ns({datetime_to_period_ordinal(at(2024, 2, 29), daily), daily}),
            at(2024, 3, 1) - 1);
  const PeriodFreq annual = f(PeriodFreqKind::Annual, 12);
  EXPECT_EQ(period_to_timestamp({30, annual}, PeriodHow::End) - period_to_timestamp({30, annual}, PeriodHow::Start),
            366 * kDay - 1);  // 2000
}

TEST(PeriodOrdinals, BusinessDaysAndTheEndFlag) {
  const PeriodFreq b = f(PeriodFreqKind::Business);
  const std::int64_t saturday = at(1970, 1, 3);
  const std::int64_t sunday = at(1970, 1, 4);
  EXPECT_EQ(datetime_to_period_ordinal_how(saturday, b, false), 2);
  EXPECT_EQ(datetime_to_period_ordinal_how(saturday, b, true), 1);
  EXPECT_EQ(datetime_to_period_ordinal_how(sunday, b, true), 1);
  EXPECT_EQ(datetime_to_period_ordinal_how(sunday, f(PeriodFreqKind::Daily), true), 3);
  // Business ordinals count weekdays only, across weeks before and after 1970.
  EXPECT_EQ(business_day_ordinal(types::days_from_civil(1970, 1, 12)), 7);
  EXPECT_EQ(business_day_ordinal(types::days_from_civil(1969, 12, 26)), -4);
  EXPECT_EQ(business_day_ordinal(types::days_from_civil(1969, 12, 27)), -3);  // Saturday rolls to Monday
  // A Friday's business day stands for that Friday, not for the weekend after it.
  const PeriodValue friday{1, b};
  EXPECT_EQ(period_representative_ns(friday), at(1970, 1, 3) - 1);
  EXPECT_EQ(period_qyear(PeriodValue{datetime_to_period_ordinal(at(2021, 12, 31), b), b}), 2021);
}

TEST(PeriodOrdinals, RepresentativeInstantAndNaT) {
  EXPECT_EQ(period_representative_ns({0, f(PeriodFreqKind::Hourly)}), 0);
  EXPECT_EQ(period_representative_ns({0, f(PeriodFreqKind::Monthly)}), at(1970, 2, 1) - 1);
  EXPECT_EQ(period_representative_ns({types::kNaT, f(PeriodFreqKind::Daily)}), types::kNaT);
  EXPECT_EQ(period_to_timestamp({types::kNaT, f(PeriodFreqKind::Monthly)}, PeriodHow::End), types::kNaT);
  EXPECT_EQ(period_qyear({-1, f(PeriodFreqKind::Quarterly, 12)}), 1969);
  EXPECT_EQ(period_qyear({types::kNaT, f(PeriodFreqKind::Quarterly, 12)}), -1);
}

TEST(PeriodOrdinals, ConversionFailures) {
  const std::string start = "PeriodIndex timestamp conversion failed: ";
  EXPECT_EQ(error_text([] { period_to_timestamp({INT64_MAX, f(PeriodFreqKind::Daily)}, PeriodHow::End); }),
            start + "period ordinal overflow");
  EXPECT_EQ(error_text([] { period_to_timestamp({2'562'048, f(PeriodFreqKind::Hourly)}, PeriodHow::Start); }),
            start + "hourly ordinal overflow");
  EXPECT_EQ(error_text([] { period_to_timestamp({2'562'047, f(PeriodFreqKind::Hourly)}, PeriodHow::End); }),
            start + "hourly ordinal overflow");
  EXPECT_EQ(error_text([] { datetime_to_period_ordinal_how(types::kNaT, f(PeriodFreqKind::Business), true); }),
            "DatetimeIndex to_period failed: invalid or NaT datetime nanos -9223372036854775808");
}

TEST(PeriodOrdinals, LabelsToPeriods) {
  const PeriodFreq monthly = f(PeriodFreqKind::Monthly);
  const std::vector<types::IndexLabel> ok = {types::IndexLabel::datetime64(at(1970, 3, 9)),
                                             types::IndexLabel::datetime64(at(1969, 1, 1))};
  const std::vector<PeriodValue> got = labels_to_periods(ok, monthly);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ordinal, 2);
  EXPECT_EQ(got[1].ordinal, -12);
  const std::vector<types::IndexLabel> missing = {types::IndexLabel::datetime64(0), types::IndexLabel::null()};
  EXPECT_EQ(error_text([&] { labels_to_periods(missing, monthly); }), "to_period requires DatetimeIndex labels, got NaT");
  const std::vector<types::IndexLabel> numbers = {types::IndexLabel::int64(5)};
  EXPECT_EQ(error_text([&] { labels_to_periods(numbers, monthly); }), "to_period requires DatetimeIndex labels, got 5");
}

}  // namespace
}  // namespace qv::index::test::period_ordinals_test
