#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "index/freq_alias.h"
#include "index/index_errors.h"

namespace qv::index::test::freq_alias_test {
namespace {

constexpr auto kNone = std::nullopt;

TEST(FreqAlias, CanonicalForms) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Q", "QE-DEC"},        {"QS", "QS-JAN"},     {"A", "YE-DEC"},     {"Y", "YE-DEC"},
      {"AS-jul", "YS-JUL"},   {"YS", "YS-JAN"},     {"QE-nov", "QE-NOV"}, {"-2Q-NOV", "-2QE-NOV"},
      {"M", "ME"},            {"MS", "MS"},         {"BM", "BME"},       {"BMS", "BMS"},
      {"SM", "SME-15"},       {"SMS-27", "SMS-27"}, {"SM-05", "SME-5"},  {"SM-+7", "SME-7"},
      {"W", "W-SUN"},         {"2W-mon", "2W-MON"}, {" 2W-mon\t", "2W-MON"},
      {"B", "B"},             {"d", "D"},           {"0D", "0D"},        {"+1H", "h"},
      {"-1T", "-1min"},       {"15min", "15min"},   {"S", "s"},          {"L", "ms"},
      {"U", "us"},            {"N", "ns"},          {"05D", "5D"},       {"\xC2\xA0" "3h\xE2\x80\x83", "3h"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_freq_offset(text), want) << text;
}

TEST(FreqAlias, Rejections) {
  const char* cases[] = {
      "2w-mon", " 2w-mon ", "W-", "W-MONDAY", "D-", "M-JAN", "QE-", "QE-DECEMBER", "BQE", "BYE", "BQ",
      "BA",     "C",        "MIN", "y",     "q",  "m",     "w",   "t",           "l",   "u",   "n",
      "SM-1",   "SMS-28",   "SM-",  "SM--", "SM-+-3", "SM-99999999999999999999", "5", "", "  ", "+", "1.5D",
      "99999999999999999999D",
  };
  for (const char* text : cases) EXPECT_EQ(parse_freq_offset(text), kNone) << text;
}

TEST(FreqAlias, TickAliasesMatchExactCodes) {
  const auto tick = parse_tick_alias("-3min");
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->multiplier, -3);
  EXPECT_EQ(tick->unit, TickUnit::Minute);
  for (const char* old : {"H", "T", "S", "L", "U", "N", " 1h", "1h ", "ME", "W-SUN"})
    EXPECT_FALSE(parse_tick_alias(old)) << old;
}

TEST(FreqAlias, DivideTickAlias) {
  const std::tuple<const char*, double, std::optional<std::string>> cases[] = {
      {"1D", 24, "h"},          {"1D", 7, "12342s"},   {"1s", 3, kNone},         {"1D", 0, kNone},
      {"0D", 5, "0D"},          {"3ms", 2, "ms"},     {"1us", 0.5, "2us"},      {"-2h", 4, "-30min"},
      {"2D", 2, "D"},           {"1h", 1e-300, kNone}, {"9223372036854775807D", 1, kNone},
      {"1ms", 1000, kNone},     {"90min", 1.5, "h"},   {"1T", 2, kNone},
  };
  for (const auto& [text, divisor, want] : cases)
    EXPECT_EQ(divide_tick_alias(text, divisor), want) << text << " / " << divisor;
}

TEST(FreqAlias, MultiplyTickAlias) {
  using S = TickProduct::Status;
  const std::tuple<const char*, double, S, std::string> cases[] = {
      {"1h", 1.5, S::Alias, "90min"},
      {"1s", 0.0015, S::Alias, "1500us"},
      {"2D", 3, S::Alias, "6D"},
      {"1h", -2, S::Alias, "-2h"},
      {"1s", 3.000000001, S::Alias, "3s"},  // within the tolerance above a whole number
      {"1D", 0, S::None, ""},
      {"1H", 2, S::None, ""},
      {"1h", INFINITY, S::None, ""},
      {"1ns", 0.5, S::Error, "Could not convert to integer offset at any resolution"},
      {"9223372036854775807D", 0.5, S::Alias, "4611686018427387904D"},
      // The rescaled multiplier overflows on the way to microseconds.
      {"9300000000000001ms", 1.0 / 7, S::Error, "Could not convert to integer offset at any resolution"},
      // The tolerance is one-sided: just below a whole number never becomes whole.
      {"1s", 2.9999999999, S::Error, "Could not convert to integer offset at any resolution"},
  };
  for (const auto& [text, factor, status, want] : cases) {
    const TickProduct got = multiply_tick_alias(text, factor);
    EXPECT_EQ(got.status, status) << text << " x " << factor;
    EXPECT_EQ(got.text, want) << text << " x " << factor;
  }
}

TEST(FreqAlias, RoundingFreqSteps) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"h", 3'600'000'000'000},  {" min ", 60'000'000'000}, {"", 86'400'000'000'000},
      {"  ", 86'400'000'000'000}, {"15min", 900'000'000'000}, {"1s", 1'000'000'000},
      {"\xC2\xB5s", 1'000},      {"2 days", 172'800'000'000'000}, {"00:00:01.5", 1'500'000'000},
      {"NS", 1},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_rounding_freq(text, "DatetimeIndex rounding"), want) << text;
}

TEST(FreqAlias, RoundingFreqErrors) {
  const std::pair<const char*, std::string> cases[] = {
      {"fortnight", "TimedeltaIndex rounding: invalid frequency \"fortnight\""},
      {" x\"y", "TimedeltaIndex rounding: invalid frequency \" x\\\"y\""},
      {"-1h", "TimedeltaIndex rounding: frequency must be positive, got \"-1h\""},
      {"0s", "TimedeltaIndex rounding: frequency must be positive, got \"0s\""},
      {"NaT", "TimedeltaIndex rounding: frequency must be positive, got \"NaT\""},
  };
  for (const auto& [text, want] : cases) {
    try {
      parse_rounding_freq(text, "TimedeltaIndex rounding");
      ADD_FAILURE() << text;
    } catch (const IndexEngineError& e) {
      EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
      EXPECT_EQ(e.text(), want);
      EXPECT_EQ(std::string(e.what()), "invalid argument: " + want);
    }
  }
}

}  // namespace
}  // namespace qv::index::test::freq_alias_test
