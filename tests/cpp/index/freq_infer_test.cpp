#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/freq_infer.h"
#include "index/index_build.h"
#include "index/label_convert.h"
#include "types/calendar.h"

namespace qv::index::test::freq_infer_test {
namespace {

constexpr std::int64_t kHour = 3'600'000'000'000;
constexpr std::int64_t kDay = 24 * kHour;
constexpr auto kNone = std::nullopt;

std::int64_t at(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t hour = 0) {
  return types::days_from_civil(y, m, d) * kDay + hour * kHour;
}

DateRangeError::Kind error_kind(const auto& fn) {
  try {
    fn();
  } catch (const DateRangeError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no DateRangeError";
  return DateRangeError::Kind::TooFewRangeParams;
}

struct Case {
  const char* what;
  std::vector<std::int64_t> values;
  std::optional<std::string> want;
};

TEST(FreqInfer, Sequences) {
  const Case cases[] = {
      {"month ends", {at(2020, 1, 31), at(2020, 2, 29), at(2020, 3, 31)}, "ME"},
      {"quarter ends from January", {at(2020, 1, 31), at(2020, 4, 30), at(2020, 7, 31)}, "QE-OCT"},
      {"quarter ends from March", {at(2020, 3, 31), at(2020, 6, 30), at(2020, 9, 30)}, "QE-DEC"},
      {"quarter starts", {at(2020, 2, 1), at(2020, 5, 1), at(2020, 8, 1)}, "QS-NOV"},
      {"business year ends", {at(2021, 12, 31), at(2022, 12, 30), at(2023, 12, 29)}, "BYE-DEC"},
      {"two-year starts", {at(2020, 7, 1), at(2022, 7, 1), at(2024, 7, 1)}, "2YS-JUL"},
      {"business month starts", {at(2020, 6, 1), at(2020, 7, 1), at(2020, 8, 3)}, "BMS"},
      {"two-month starts", {at(2020, 1, 1), at(2020, 3, 1), at(2020, 5, 1)}, "2MS"},
      {"decreasing month ends", {at(2020, 3, 31), at(2020, 2, 29), at(2020, 1, 31)}, "-1ME"},
      {"daily", {at(2020, 1, 1), at(2020, 1, 2), at(2020, 1, 3)}, "D"},
      {"every other day", {at(2020, 1, 1), at(2020, 1, 3), at(2020, 1, 5)}, "2D"},
      {"decreasing daily", {at(2020, 1, 3), at(2020, 1, 2), at(2020, 1, 1)}, "-1D"},
      {"weekly from Monday", {at(2024, 1, 1), at(2024, 1, 8), at(2024, 1, 15)}, "W-MON"},
      {"decreasing weekly", {at(2024, 1, 15), at(2024, 1, 8), at(2024, 1, 1)}, "-1W-MON"},
      {"fortnightly", {at(2024, 1, 1), at(2024, 1, 15), at(2024, 1, 29)}, "2W-MON"},
      {"business days", {at(2024, 1, 4), at(2024, 1, 5), at(2024, 1, 8), at(2024, 1, 9)}, "B"},
      {"one and three days landing badly", {at(2024, 1, 1), at(2024, 1, 2), at(2024, 1, 5)}, kNone},
      {"third Fridays", {at(2024, 1, 19), at(2024, 2, 16), at(2024, 3, 15), at(2024, 4, 19)}, "WOM-3FRI"},
      {"fifth Friday skipped", {at(2024, 1, 19), at(2024, 2, 16), at(2024, 3, 29), at(2024, 4, 19)}, "WOM-3FRI"},
      {"mixed Fridays", {at(2024, 1, 5), at(2024, 2, 16), at(2024, 3, 15)}, kNone},
      {"hourly", {0, kHour, 2 * kHour}, "h"},
      {"90 minutes", {0, 90 * kHour / 60, 180 * kHour / 60}, "90min"},
      {"1.5 ms", {-3'000'000, -1'500'000, 0}, "1500us"},
      {"uneven sub-day", {0, kHour, 3 * kHour}, kNone},
      {"repeated value", {at(2020, 1, 1), at(2020, 1, 1), at(2020, 1, 2)}, kNone},
      {"not monotonic", {at(2020, 1, 1), at(2020, 1, 3), at(2020, 1, 2)}, kNone},
      {"step past the 64-bit range", {INT64_MIN + 1, -1, INT64_MAX}, kNone},
      {"largest step", {INT64_MIN + 1, 0, INT64_MAX}, "9223372036854775807ns"},
  };
  for (const Case& c : cases) EXPECT_EQ(infer_index_freq(c.values), c.want) << c.what;
}

// Trading hours 09:00 to 16:00: overnight steps of 17 hours and weekend steps of 65.
TEST(FreqInfer, BusinessHours) {
  std::vector<std::int64_t> to16, to17;
  for (const std::uint32_t day : {4u, 5u, 8u}) {  // Thursday, Friday, Monday
    for (std::int64_t h = 9; h <= 16; ++h) to16.push_back(at(2024, 1, day, h));
    for (std::int64_t h = 9; h <= 17; ++h) to17.push_back(at(2024, 1, day, h));
  }
  EXPECT_EQ(infer_index_freq(to16), "bh");
  EXPECT_EQ(infer_index_freq(to17), kNone);
  EXPECT_EQ(infer_wall_clock_freq(to16, to16), kNone);  // the wall-clock engine knows no business hours
}

TEST(FreqInfer, TooFewDates) {
  const std::vector<std::int64_t> two = {0, kDay};
  EXPECT_EQ(error_kind([&] { infer_index_freq(two); }), DateRangeError::Kind::TooFewDates);
  EXPECT_EQ(infer_wall_clock_freq(two, two), kNone);
}

TEST(FreqInfer, TickAliasOfStep) {
  const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
      {0, kNone},          {kHour, "h"},       {-2 * kHour, "-2h"},     {kDay, "24h"},
      {1'500, "1500ns"},   {2'000, "2us"},     {INT64_MIN, "-9223372036854775808ns"},
  };
  for (const auto& [step, want] : cases) EXPECT_EQ(tick_alias_of_step(step), want) << step;
}

TEST(FreqInfer, FromIndex) {
  // A 90-minute range is named from its parameters.
  const std::optional<Index> range = index_from_datetime_range(at(2020, 1, 1), 90 * kHour / 60, 3);
  ASSERT_TRUE(range);
  EXPECT_EQ(infer_freq_from_index(*range), "90min");
  const std::optional<Index> daily = index_from_datetime_range(at(2020, 1, 31), kDay, 4);
  ASSERT_TRUE(daily);
  EXPECT_EQ(infer_freq_from_index(*daily), "D");
  const std::optional<Index> short_range = index_from_datetime_range(0, kHour, 2);
  ASSERT_TRUE(short_range);
  EXPECT_EQ(error_kind([&] { infer_freq_from_index(*short_range); }), DateRangeError::Kind::TooFewDates);

  using types::IndexLabel;
  const Index with_nat = index_new({IndexLabel::datetime64(0), IndexLabel::datetime64(types::kNaT),
                                    IndexLabel::datetime64(kDay)});
  EXPECT_EQ(infer_freq_from_index(with_nat), kNone);
  const Index numbers = index_new({IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)});
  try {
    infer_freq_from_index(numbers);
    ADD_FAILURE();
  } catch (const DateRangeError& e) {
    EXPECT_EQ(e.kind(), DateRangeError::Kind::InvalidDatetime);
    EXPECT_EQ(std::string(e.what()), "invalid datetime string: expected datetime64 index");
  }
}

TEST(FreqInfer, FromTexts) {
  const std::vector<std::string> texts = {"2020-03-31", "2020-06-30 00:00:00", " 2020-09-30T00:00:00 "};
  EXPECT_EQ(infer_freq_from_texts(texts), "QE-DEC");
  const std::vector<std::string> bad = {"2020-01-01", "2020-01-02", "soon"};
  EXPECT_EQ(error_kind([&] { infer_freq_from_texts(bad); }), DateRangeError::Kind::InvalidDatetime);
}

TEST(FreqInfer, WallClock) {
  // Sub-day wall-clock steps fall back to the raw steps: a DST shift in wall time keeps "h".
  const std::vector<std::int64_t> raw = {0, kHour, 2 * kHour};
  const std::vector<std::int64_t> wall = {kHour, 3 * kHour, 4 * kHour};
  EXPECT_EQ(infer_wall_clock_freq(wall, raw), "h");
  const std::vector<std::int64_t> quarters = {at(2020, 1, 31), at(2020, 4, 30), at(2020, 7, 31)};
  EXPECT_EQ(infer_wall_clock_freq(quarters, quarters), "QE-OCT");
  const std::vector<std::int64_t> bad_b = {at(2024, 1, 1), at(2024, 1, 2), at(2024, 1, 5)};
  EXPECT_EQ(infer_wall_clock_freq(bad_b, bad_b), kNone);
  const std::vector<std::int64_t> fridays = {at(2024, 1, 19), at(2024, 2, 16), at(2024, 3, 15), at(2024, 4, 19)};
  EXPECT_EQ(infer_wall_clock_freq(fridays, fridays), kNone);  // no week-of-month rule here
  const std::vector<std::int64_t> weekly = {at(2024, 1, 1), at(2024, 1, 8), at(2024, 1, 15)};
  EXPECT_EQ(infer_wall_clock_freq(weekly, std::vector<std::int64_t>{0, 1}), kNone);  // lengths differ
  EXPECT_EQ(infer_wall_clock_freq(weekly, weekly), "W-MON");
}

}  // namespace
}  // namespace qv::index::test::freq_infer_test
