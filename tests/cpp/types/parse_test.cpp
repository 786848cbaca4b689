#include <gtest/gtest.h>
#include <vector>

#include <cmath>
#include <cstring>
#include <random>

#include <fmt/format.h>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "types/calendar.h"
#include "types/scalar_parse.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace parse_test {

using namespace qv::types;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0,
                std::int64_t s = 0, std::int64_t frac = 0) {
  return days_from_civil(y, mo, d) * kNanosPerDay + h * kNanosPerHour + mi * kNanosPerMinute +
         s * kNanosPerSecond + frac;
}

// ---- numbers ----

struct NumberCase {
  const char* text;
  NumberParseStatus status;
  double value;  // checked for Valid only
};

// The shortest text of any finite double reads back as that double.
TEST(NumberParse, ShortestTextsReadBack) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    double x;
    const std::uint64_t bits = rng();
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = fmt::format("{}", x);
    const NumberParse r = parse_signed_number_text(text);
    ASSERT_EQ(r.status, NumberParseStatus::Valid) << text;
    ASSERT_EQ(r.value, x) << text;
  }
}

TEST(NumberParse, Table) {
  using S = NumberParseStatus;
  const NumberCase cases[] = {
      {"12.5", S::Valid, 12.5},
      {"-3e2", S::Valid, -300.0},
      {".5", S::Valid, 0.5},
      {"1.", S::Valid, 1.0},
      {"1.e5", S::Valid, 100000.0},
      {"+7", S::Valid, 7.0},
      {"0.1", S::Valid, 0.1},
      {"1E-2", S::Valid, 0.01},
      {"1e+00000000000000001", S::Valid, 10.0},      // 17 exponent digits
      {"0.000000000000000001", S::Valid, 1e-18},     // leading zeros lose no digit
      {"0.0004192259608825877", S::Valid, 0.0004192259608825877},
      {"0.30000000000000004", S::Valid, 0.30000000000000004},
      {"9223372036854775808", S::Valid, 9223372036854775808.0},
      {"9007199254740993", S::Valid, 9007199254740992.0},  // halfway: to even
      {"1e-400", S::Valid, 0.0},                     // below the smallest double
      {"5e-324", S::Valid, 5e-324},
      {"123456789012345678901", S::Valid, 1.2345678901234568e20},
      {"2.2250738585072014e-308", S::Valid, 2.2250738585072014e-308},
      {"1e-310", S::Valid, 1e-310},                  // below 10^-308: divided twice
      {"1e", S::Invalid, 0},
      {"1e+", S::Invalid, 0},
      {"1x", S::Invalid, 0},
      {"1.x", S::Invalid, 0},
      {"1 ", S::Invalid, 0},                         // not trimmed
      {"1e400", S::Invalid, 0},
      {"1e309", S::Invalid, 0},
      {"0e309", S::Invalid, 0},                      // any exponent above 308
      {"9e308", S::Invalid, 0},                      // infinite
      {"1e100000000000000000", S::Invalid, 0},       // 18 exponent digits
      {"1..2", S::Invalid, 0},
      {"abc", S::NotANumber, 0},
      {"e5", S::NotANumber, 0},
      {"", S::NotANumber, 0},
      {"+", S::NotANumber, 0},
      {"-", S::NotANumber, 0},
      {".", S::NotANumber, 0},
      {".e5", S::NotANumber, 0},
      {" 1", S::NotANumber, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const NumberParse r = parse_signed_number_text(c.text);
    EXPECT_EQ(r.status, c.status);
    if (c.status == S::Valid) {
      EXPECT_EQ(r.value, c.value);
    }
  }
}

TEST(NumberParse, SignsOfZeroAndUnderflow) {
  const NumberParse neg_zero = parse_signed_number_text("-0");
  EXPECT_EQ(neg_zero.status, NumberParseStatus::Valid);
  EXPECT_TRUE(std::signbit(neg_zero.value));
  // Far below the smallest double the sign is not applied.
  for (const char* text : {"1e-700", "-1e-700", "-5e-99999999999999999"}) {
    SCOPED_TRACE(text);
    const NumberParse r = parse_signed_number_text(text);
    EXPECT_EQ(r.status, NumberParseStatus::Valid);
    EXPECT_EQ(r.value, 0.0);
    EXPECT_FALSE(std::signbit(r.value));
  }
}

TEST(NumberParse, PowersOfTenAndLargeIntegers) {
  EXPECT_EQ(pow10_f64(0), 1.0);
  EXPECT_EQ(pow10_f64(22), 1e22);
  EXPECT_EQ(pow10_f64(23), 1e23);  // not exact: must be the nearest double
  EXPECT_EQ(pow10_f64(-308), 1e308);
  EXPECT_THROW(pow10_f64(309), qv::Panic);

  EXPECT_EQ(int_to_f64_as_text(0), 0.0);
  EXPECT_EQ(int_to_f64_as_text(-(std::int64_t{1} << 53)), -9007199254740992.0);
  for (std::int64_t v : {(std::int64_t{1} << 53) + 1, std::int64_t{1234567890123456789}, kI64Max,
                         std::numeric_limits<std::int64_t>::min(), -(std::int64_t{1} << 60) - 7}) {
    SCOPED_TRACE(v);
    const NumberParse text = parse_signed_number_text(std::to_string(v));
    ASSERT_EQ(text.status, NumberParseStatus::Valid);
    EXPECT_EQ(int_to_f64_as_text(v), text.value);
  }
}

// ---- periods ----

// One reader, four spellings: each row gives the value (or none) per form, in the order
// Signed, PlusUnsigned, Unsigned, Canonical.
TEST(DecimalInt64, FormsTable) {
  using R = std::optional<std::int64_t>;
  const R no;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    R signed_form, plus_unsigned, unsigned_form, canonical;
  };
  const Case cases[] = {
      {"0", 0, 0, 0, 0},
      {"42", 42, 42, 42, 42},
      {"+42", 42, 42, no, no},
      {"-42", -42, no, no, -42},
      {"007", 7, 7, 7, no},
      {"-07", -7, no, no, no},
      {"-0", 0, no, no, no},
      {"+0", 0, 0, no, no},
      {"00", 0, 0, 0, no},
      {"", no, no, no, no},
      {"+", no, no, no, no},
      {"-", no, no, no, no},
      {"+-1", no, no, no, no},
      {"++1", no, no, no, no},
      {" 1", no, no, no, no},
      {"1 ", no, no, no, no},
      {"1x", no, no, no, no},
      {"1.0", no, no, no, no},
      {"\xd9\xa1", no, no, no, no},  // a non-ASCII digit
      {"9223372036854775807", kMax, kMax, kMax, kMax},
      {"9223372036854775808", no, no, no, no},
      {"-9223372036854775808", kMin, no, no, kMin},
      {"-9223372036854775809", no, no, no, no},
      {"000000000000000000000000001", 1, 1, 1, no},
      {"99999999999999999999", no, no, no, no},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal_int64(c.text), c.signed_form) << c.text;
    EXPECT_EQ(parse_decimal_int64(c.text, DecimalForm::Signed), c.signed_form) << c.text;
    EXPECT_EQ(parse_decimal_int64(c.text, DecimalForm::PlusUnsigned), c.plus_unsigned) << c.text;
    EXPECT_EQ(parse_decimal_int64(c.text, DecimalForm::Unsigned), c.unsigned_form) << c.text;
    EXPECT_EQ(parse_decimal_int64(c.text, DecimalForm::Canonical), c.canonical) << c.text;
  }
}

// The one standard-float reader behind the casts and the interval bounds.
TEST(StandardFloat, GrammarRoundingAndRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const std::vector<Case> cases = {
      {"1", 1.0},          {"-2.5", -2.5},     {"+.5", 0.5},       {"1.", 1.0},
      {"1e3", 1000.0},     {"1E-2", 0.01},     {"0.1", 0.1},       {"INF", inf},
      {"-Infinity", -inf}, {"1e400", inf},     {"-1e400", -inf},   {"1e-400", 0.0},
      {"0.01e311", inf},   {"", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"infin", std::nullopt},
      {"nan(1)", std::nullopt}, {"1e+", std::nullopt}, {"--1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_standard_float(c.text), c.want) << '"' << c.text << '"';
  const auto neg_nan = read_standard_float("-NaN");
  ASSERT_TRUE(neg_nan && std::isnan(*neg_nan));
  EXPECT_TRUE(std::signbit(*neg_nan));
  EXPECT_TRUE(std::signbit(*read_standard_float("-1e-400")));
}

TEST(PeriodParse, Forms) {
  struct Case {
    const char* text;
    std::int64_t ordinal;
    PeriodFreqKind kind;
  };
  const Case cases[] = {
      {"2024Q3", 218, PeriodFreqKind::Quarterly},
      {"2024q1", 216, PeriodFreqKind::Quarterly},
      {"-999Q1", 4 * (-999 - 1970), PeriodFreqKind::Quarterly},
      {"2024-03-05", 19787, PeriodFreqKind::Daily},
      {"1969-12-31", -1, PeriodFreqKind::Daily},
      {"2024-02-29", 19782, PeriodFreqKind::Daily},
      {"2024-+3-+5", 19787, PeriodFreqKind::Daily},
      {"2024-03", 650, PeriodFreqKind::Monthly},
      {"  2024-03\t", 650, PeriodFreqKind::Monthly},
      {"+024-01", 12 * (24 - 1970), PeriodFreqKind::Monthly},
      {"2024", 54, PeriodFreqKind::Annual},
      {"1900", -70, PeriodFreqKind::Annual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PeriodValue p = parse_period_text(c.text);
    EXPECT_EQ(p.ordinal, c.ordinal);
    EXPECT_EQ(p.freq.kind, c.kind);
    if (c.kind == PeriodFreqKind::Annual || c.kind == PeriodFreqKind::Quarterly) {
      EXPECT_EQ(p.freq.anchor, 12);
    }
  }
  for (const char* nat : {"NaT", "nat", " NAT "}) {
    const PeriodValue p = parse_period_text(nat);
    EXPECT_EQ(p.ordinal, kNaT);
    EXPECT_EQ(p.freq.kind, PeriodFreqKind::Daily);
  }
}

TEST(PeriodParse, Rejections) {
  for (const char* text : {"2024-02-30", "2023-02-29", "2024Q5", "2024Q0", "24", "2024-3-05", "+024", "2024-13",
                           "2024-00", "2024-03-00", "2024-03-05-01", "20x4", "2024Q", "2024-03-05x", "", "nan",
                           "2024-1-1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(try_parse_period_text(text).has_value());
  }
  // The error keeps the text as given, untrimmed.
  try {
    parse_period_text(" 2024Q5");
    FAIL() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::ValueNotParseable);
    EXPECT_EQ(e.text(), " 2024Q5");
    EXPECT_EQ(e.target(), "Period");
  }
}

// ---- intervals ----

TEST(IntervalParse, Forms) {
  struct Case {
    const char* text;
    double left;
    double right;
    IntervalClosed closed;
  };
  const Case cases[] = {
      {"[0, 1.5)", 0.0, 1.5, IntervalClosed::Left},
      {"( -inf , 2 ]", -kInf, 2.0, IntervalClosed::Right},
      {"(1,2)", 1.0, 2.0, IntervalClosed::Neither},
      {" [1e3, +Infinity] ", 1000.0, kInf, IntervalClosed::Both},
      {"(.5, 1.)", 0.5, 1.0, IntervalClosed::Neither},
      {"(0, 1e999)", 0.0, kInf, IntervalClosed::Neither},
      {"(1e-999, 1)", 0.0, 1.0, IntervalClosed::Neither},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const IntervalValue i = parse_interval_text(c.text);
    EXPECT_EQ(i.left, c.left);
    EXPECT_EQ(i.right, c.right);
    EXPECT_EQ(i.closed, c.closed);
    EXPECT_EQ(i.subtype, IntervalSubtype::Float64);
  }
  const IntervalValue nan = parse_interval_text("(NaN, 1]");
  EXPECT_TRUE(std::isnan(nan.left));
}

TEST(IntervalParse, Rejections) {
  for (const char* text : {"(a, 1]", "[1, 2, 3]", "(,2)", "1, 2", "(1 2)", "(1, )", "{1, 2}", "(0x1, 2)",
                           "(1e, 2)", "(nan(1), 2)", "(1_0, 2)", "(., 2)"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(try_parse_interval_text(text).has_value());
  }
  try {
    parse_interval_text("  (a, 1]  ");
    FAIL() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.kind(), TypesError::Kind::ValueNotParseable);
    EXPECT_EQ(e.text(), "(a, 1]");  // trimmed
    EXPECT_EQ(e.target(), "Interval");
  }
}

// ---- narrow dtype names ----

TEST(NarrowDtypeName, Table) {
  struct Case {
    const char* text;
    NarrowWidth width;
    std::uint8_t status;
  };
  using W = NarrowWidth;
  const Case cases[] = {
      {"i1", W::Int8, 0},          {"byte", W::Int8, 0},         {"Int8Dtype", W::Int8, 1},
      {"<i2", W::Int16, 0},        {"short", W::Int16, 0},       {"Int16", W::Int16, 1},
      {"=i4", W::Int32, 0},        {"intc", W::Int32, 0},        {"Int32Dtype", W::Int32, 1},
      {"|u1", W::UInt8, 0},        {"ubyte", W::UInt8, 0},       {"UInt8", W::UInt8, 1},
      {"u2", W::UInt16, 0},        {"ushort", W::UInt16, 0},     {"UInt16Dtype", W::UInt16, 1},
      {"uint32", W::UInt32, 0},    {"uintc", W::UInt32, 0},      {"UInt32", W::UInt32, 1},
      {"u8", W::UInt64, 0},        {"uintp", W::UInt64, 0},      {"ulonglong", W::UInt64, 0},
      {" uint ", W::UInt64, 0},    {"UInt64Dtype", W::UInt64, 1}, {"f4", W::Float32, 0},
      {"single", W::Float32, 0},   {"Float32", W::Float32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NarrowDtypeName n = parse_narrow_dtype_name(c.text);
    EXPECT_EQ(n.status, c.status);
    EXPECT_EQ(n.width, c.width);
  }
  for (const char* text : {"int64", "Int64", "i8", "f8", "float64", ">i2", "<<i2", "INT8", "int8 x", "", "<"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_narrow_dtype_name(text).status, 2);
  }
}

// ---- zone texts ----

TEST(ZoneText, ParseAndCanonicalNames) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> fixed;  // none: a named zone
    const char* canonical;
  };
  const Case cases[] = {
      {"Z", 0, "UTC"},
      {"UTC", 0, "UTC"},
      {"  UTC \n", 0, "UTC"},
      {"UTC+05:30", 19800, "UTC+05:30"},
      {"+05:30", 19800, "UTC+05:30"},
      {"-03:00", -10800, "UTC-03:00"},
      {"+00:00", 0, "UTC"},
      {"UTC-23:59", -(23 * 3600 + 59 * 60), "UTC-23:59"},
      {"Europe/Paris", std::nullopt, "Europe/Paris"},
      {" Europe/Paris ", std::nullopt, "Europe/Paris"},
      {"Etc/UTC", std::nullopt, "Etc/UTC"},
      {"US/Eastern", std::nullopt, "US/Eastern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ZoneSpec z = parse_zone_text(c.text);
    if (c.fixed) {
      ASSERT_TRUE(z.is_fixed());
      EXPECT_EQ(z.offset_seconds, *c.fixed);
    } else {
      ASSERT_FALSE(z.is_fixed());
      EXPECT_EQ(z.name, c.canonical);
    }
    EXPECT_EQ(canonical_zone_name(c.text), c.canonical);
  }
}

TEST(ZoneText, UnknownTexts) {
  for (const char* text : {"utc", "+5:30", "UTC+24:00", "+24:00", "UTC+05:60", "UTC5", "europe/paris", "",
                           "Europe/Nowhere", "../../etc/passwd", "/etc/passwd", "Europe/../Europe/Paris",
                           "Europe/Paris/", "localtime", "posixrules", "zone.tab", "right/UTC"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(zone_spec_of_text(text).has_value());
    try {
      parse_zone_text(text);
      FAIL() << "no error";
    } catch (const TzError& e) {
      EXPECT_EQ(e.kind(), TzError::Kind::Unknown);
      EXPECT_EQ(e.category(), qv::ErrorCategory::KeyError);
    }
  }
  try {
    canonical_zone_name("  Mars/Olympus ");
    FAIL() << "no error";
  } catch (const TzError& e) {
    EXPECT_EQ(e.text(), "Mars/Olympus");  // trimmed
    EXPECT_STREQ(e.what(), "'Mars/Olympus'");
  }
}

TEST(ZoneText, FixedOffsetSeconds) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"UTC", 0},
      {"+05:30", 19800},
      {"UTC-03:00", -10800},
      {"UTC+23:59", 86340},
      {"Z", std::nullopt},        // only parse_zone_text takes "Z"
      {" UTC", std::nullopt},     // not trimmed
      {"UT", std::nullopt},
      {"UTC+24:00", std::nullopt},
      {"+05:60", std::nullopt},
      {"UTC05:30", std::nullopt},
      {"+0530", std::nullopt},
      {"Europe/Paris", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fixed_offset_seconds(text), expected);
  }
}

// ---- duration texts ----

TEST(TimedeltaText, Reads) {
  const std::int64_t D = kNanosPerDay, H = kNanosPerHour, M = kNanosPerMinute, S = kNanosPerSecond;
  const std::pair<const char*, std::int64_t> cases[] = {
      {"NaT", kNaT},
      {" nat ", kNaT},
      {"NAT", kNaT},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"1 days 02:03:04.5", D + 2 * H + 3 * M + 4 * S + S / 2},
      {"02:03:04.123456789123", 2 * H + 3 * M + 4 * S + 123456789},
      {"1d2h", D + 2 * H},
      {"1 day 2 hours", D + 2 * H},
      {"1.5h", 5400 * S},
      {"5", 5 * D},
      {"2 W", 14 * D},
      {"3 Minutes 1ms 2us 3ns", 3 * M + 1'000'000 + 2000 + 3},
      {"1 \xC2\xB5s", 1000},
      {"1 T", M},
      {"0.5ns", 1},                        // rounded half away from zero
      {"+01:00:00", H},
      {"1:75:99", H + 75 * M + 99 * S},
      {"-1:30", -(H + 30 * M)},
      {"-1 days 02:00:00", -22 * H},       // the sign covers the terms only
      {"- 1 days", -D},
      {"P1DT2H30M", D + 2 * H + 30 * M},
      {"PT1.5S", 1500 * 1000 * 1000},
      {"P2W", 14 * D},
      {"P1M", M},
      {"PT1H", H},
      {"-P1D", -D},
      {"P1DT", D},
      {"106751 days 23:47:16.854775807", kI64Max},
  };
  for (const auto& [text, ns] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_timedelta_text(text), std::optional<std::int64_t>(ns));
  }
}

TEST(TimedeltaText, Rejections) {
  for (const char* text : {"-nat", "1 days -2 hours", "+1 days", "PT1.5M", "P5", "P", "PT", "1e3 days",
                           "1 mins", "1 secs", "3 hrs", "1 nanosec", "106751 days 23:47:16.854775808",
                           "1e400", "99999999999 weeks", "1 days 25:xx", "1..5 h", "1-2 days", "abc", "1 days x",
                           "10:20:30:40", "12:", "1:2:3.", "1:2:3.x", "--1 days"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_timedelta_text(text).has_value());
  }
}

// ---- date-time texts ----

TEST(DatetimeText, Reads) {
  struct Case {
    const char* text;
    std::int64_t ns;
    std::optional<std::string> zone;
  };
  const Case cases[] = {
      {"2024-01-05", at(2024, 1, 5), std::nullopt},
      {" 2024-01-05 10:20:30 ", at(2024, 1, 5, 10, 20, 30), std::nullopt},
      {"2024-01-05T10:20:30.123456789123", at(2024, 1, 5, 10, 20, 30, 123456789), std::nullopt},
      {"2024-01-05T10:20:30.5", at(2024, 1, 5, 10, 20, 30, 500'000'000), std::nullopt},
      {"2024-01-05 10", at(2024, 1, 5, 10), std::nullopt},
      {"2024-01-05 10:20", at(2024, 1, 5, 10, 20), std::nullopt},
      {"2024-01-05 10:20:30+05:30", at(2024, 1, 5, 4, 50, 30), "+05:30"},
      {"2024-01-05T10:20:30-03:00", at(2024, 1, 5, 13, 20, 30), "-03:00"},
      {"2024-01-05 10:20:30Z", at(2024, 1, 5, 10, 20, 30), "UTC"},
      {"1969-12-31 23:59:59.999999999", -1, std::nullopt},
      {"+2024-+1-+5", at(2024, 1, 5), std::nullopt},
      {"2000-02-29", at(2000, 2, 29), std::nullopt},
      {"1677-09-22", at(1677, 9, 22), std::nullopt},
      {"NaT", kNaT, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ZonedInstant> r = parse_datetime_zone_text(c.text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ns, c.ns);
    EXPECT_EQ(r->zone, c.zone);
  }
}

TEST(DatetimeText, RejectsGarbageInAnyField) {
  for (const char* text :
       {"2024-01-05 10:xx", "2024-01-05 10:20:3x", "2024-01-05 1x", "2024-01-05 10:20:30.", "2024-01-05 10:20:30.5x",
        "2024-01-05 10::30", "2024-01-05 10:20:30:40", "2024-01-05 24:00", "2024-01-05 10:60", "2024-01-05 10:20:60",
        "2024-02-30", "2100-02-29", "2024-13-01", "2024-00-10", "2024-01-5x", "2024-01", "2024-01-05-06",
        "2024-01-05 10:20 x", "2024-01-05T", "2024-01-05 10:20:30+5:30", "2024-01-05 10:20:30+24:00",
        "2024-01-05 10:20:30+05:30x", "2024-01-05 10:20:30 +05:30", "-2024-01-05", "", "abc", "2024-01-05 -1",
        "2263-01-01", "1677-09-21", "99999999999-01-01"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_datetime_zone_text(text).has_value());
  }
}

}  // namespace

}  // namespace parse_test
