#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "index/index_errors.h"
#include "index/label_convert.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::test::label_convert_test {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

std::string astype_float_error(const IndexLabel& label) {
  try {
    label_astype_float64(label);
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidArgument);
    return e.text();
  }
  return "<no error>";
}

std::string datetime_error(std::string_view text) {
  try {
    parse_datetime_text_ns(text);
  } catch (const DateRangeError& e) {
    EXPECT_EQ(e.kind(), DateRangeError::Kind::InvalidDatetime);
    return e.message();
  }
  return "<no error>";
}

TEST(LabelAstypeText, EveryKind) {
  const std::vector<std::pair<IndexLabel, std::string>> cases = {
      {S("abc"), "abc"},
      {I(-42), "-42"},
      {F(1.0), "1.0"},
      {F(0.1), "0.1"},
      {F(2.5), "2.5"},
      {F(1e20), "100000000000000000000.0"},
      {F(-0.0), "-0.0"},
      {F(kNaN), "nan"},
      {F(kInf), "inf"},
      {F(-kInf), "-inf"},
      {B(true), "True"},
      {B(false), "False"},
      {N(), "None"},
      {N(NullKind::NaN), "nan"},
      {N(NullKind::NaT), "NaT"},
      {DT(1500 * 1'000'000), "1970-01-01 00:00:01.5"},
      {TD(86'400 * kSecond + 1), "1 days 00:00:00.000000001"},
      {IV(0, 1, IntervalClosed::Left), "[0.0, 1.0)"},
      {P(0, PeriodFreqKind::Monthly), "1970-01"},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(label_astype_text(label), text) << types::index_label_debug_fmt(label);
}

TEST(LabelAstypeFloat64, ConvertsOrRefuses) {
  EXPECT_EQ(label_astype_float64(I(3)), 3.0);
  EXPECT_EQ(label_astype_float64(I(9007199254740993)), 9007199254740992.0);
  EXPECT_EQ(label_astype_float64(F(2.5)), 2.5);
  EXPECT_EQ(label_astype_float64(B(true)), 1.0);
  EXPECT_EQ(label_astype_float64(B(false)), 0.0);
  EXPECT_TRUE(std::isnan(label_astype_float64(N(NullKind::NaT))));
  EXPECT_TRUE(std::isnan(label_astype_float64(N())));

  const std::vector<std::pair<std::string, double>> texts = {
      {"1e3", 1000.0},    {"1.5", 1.5},   {"-2", -2.0},       {"+.5", 0.5},         {"1.", 1.0},
      {"0.1", 0.1},       {"1E-2", 0.01}, {"inf", kInf},      {"-Infinity", -kInf}, {"INF", kInf},
      {"1e400", kInf},    {"-1e400", -kInf}, {"1e-400", 0.0}, {"2.2250738585072014e-308", 2.2250738585072014e-308},
  };
  for (const auto& [text, value] : texts) EXPECT_EQ(label_astype_float64(S(text)), value) << text;
  EXPECT_TRUE(std::isnan(label_astype_float64(S("NaN"))));
  EXPECT_TRUE(std::isnan(label_astype_float64(S("-nan"))));

  for (const char* bad : {" 1.5", "1.5 ", "", "abc", "1e", ".", "1,5", "0x10", "nan(1)", "1_000", "--1", "e5"})
    EXPECT_EQ(astype_float_error(S(bad)), std::string("could not convert string to float: '") + bad + "'") << bad;

  EXPECT_EQ(astype_float_error(DT(0)), "Cannot cast a datetime-like Index to dtype float64");
  EXPECT_EQ(astype_float_error(TD(0)), "Cannot cast a datetime-like Index to dtype float64");
  EXPECT_EQ(astype_float_error(P(1, PeriodFreqKind::Daily)), "Cannot cast PeriodIndex to dtype float64");
  EXPECT_EQ(astype_float_error(IV(0, 1)), "Cannot cast IntervalIndex to dtype float64");
  EXPECT_EQ(astype_float_error(IndexLabel::object(types::ObjectValue::bytes("ab"))),
            "float() argument must be a string or a real number, not b'ab'");
}

TEST(ParseDatetimeText, PatternsAndFailures) {
  const std::int64_t day = types::days_from_civil(2024, 1, 2);
  const std::int64_t expected = (day * 86'400 + 3 * 3600 + 4 * 60 + 5) * kSecond;
  EXPECT_EQ(parse_datetime_text_ns("2024-01-02T03:04:05"), expected);
  EXPECT_EQ(parse_datetime_text_ns("  2024-01-02 03:04:05\t"), expected);
  EXPECT_EQ(parse_datetime_text_ns("2024-01-02"), day * 86'400 * kSecond);
  EXPECT_EQ(parse_datetime_text_ns("2024-1-2 3:4:5"), expected);
  EXPECT_EQ(parse_datetime_text_ns("1969-12-31 23:59:59"), -kSecond);
  EXPECT_EQ(parse_datetime_text_ns("1677-09-22"), types::days_from_civil(1677, 9, 22) * 86'400 * kSecond);

  for (const char* bad : {"2024-13-01", "2024-02-30", "2024-01-02 24:00:00", "2024-01-02T03:04", "2024/01/02",
                          "2024-01-02 03:04:05.5", "2024-01-02x", "", "bad"})
    EXPECT_EQ(datetime_error(bad), std::string("invalid datetime string: ") + bad) << bad;
  // Outside the nanosecond range: reported with the text, not as a range error.
  EXPECT_EQ(datetime_error(" 2263-01-01 "), "invalid datetime string: 2263-01-01");
  EXPECT_EQ(datetime_error("1677-09-21 00:00:00"), "invalid datetime string: 1677-09-21 00:00:00");
  EXPECT_EQ(datetime_error("99999-01-01"), "invalid datetime string: 99999-01-01");
}

TEST(ParseDatetimeText, RunStopsAtFirstFailure) {
  const std::vector<std::string> good = {"2024-01-01", "1970-01-01 00:00:01"};
  EXPECT_EQ(parse_datetime_texts_ns(good),
            (std::vector<std::int64_t>{types::days_from_civil(2024, 1, 1) * 86'400 * kSecond, kSecond}));
  const std::vector<std::string> texts = {"2024-01-01", "bad", "nope"};
  try {
    parse_datetime_texts_ns(texts);
    FAIL() << "no error";
  } catch (const DateRangeError& e) {
    EXPECT_EQ(e.text(), "bad");
    EXPECT_EQ(e.message(), "invalid datetime string: bad");
    EXPECT_EQ(e.category(), ErrorCategory::ValueError);
  }
}

TEST(DateRangeErrorTexts, EveryKind) {
  using K = DateRangeError::Kind;
  EXPECT_EQ(DateRangeError(K::TooFewRangeParams).message(), "must specify at least two of start, end, periods");
  EXPECT_EQ(DateRangeError(K::TooFewDates).message(), "need at least 3 dates to infer frequency");
  EXPECT_EQ(DateRangeError(K::TooManyRangeParams).message(), "must specify no more than two of start, end, periods");
  EXPECT_EQ(DateRangeError(K::NonPositiveFreq).message(), "freq must be positive");
  EXPECT_EQ(DateRangeError(K::EndBeforeStart).message(), "cannot compute range: end < start with positive freq");
}

}  // namespace
}  // namespace qv::index::test::label_convert_test
