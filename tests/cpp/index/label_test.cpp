#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "label_helpers.h"
#include "types/index_label.h"

namespace qv::index::test::label_test {
namespace {

using types::label_cmp;
using types::label_eq;
using types::LabelHasher;

std::uint64_t hash_of(const IndexLabel& l) {
  LabelHasher h;
  types::label_hash(l, h);
  return h.state;
}

constexpr double kTwo63 = 9223372036854775808.0;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct EqCase {
  const char* what;
  IndexLabel a;
  IndexLabel b;
  bool equal;
};

TEST(IndexLabelEquality, CasesAgreeWithHashAndOrder) {
  const std::vector<EqCase> cases = {
      {"int and integral float", I(3), F(3.0), true},
      {"negative zero and int zero", F(-0.0), I(0), true},
      {"int and fraction", I(3), F(3.5), false},
      {"NaN and NaN with other payload", F(kNaN), F(-std::numeric_limits<double>::signaling_NaN()), true},
      {"-0.0 and 0.0", F(-0.0), F(0.0), true},
      {"2^63 is no int", I(kMax), F(kTwo63), false},
      {"-2^63 is the smallest int", I(kMin), F(-kTwo63), true},
      {"duration and instant", TD(5), DT(5), false},
      {"NaT instants", DT(kNaT), DT(kNaT), true},
      {"NaN null and float NaN", N(NullKind::NaN), F(kNaN), false},
      {"NaN and NaT nulls", N(NullKind::NaN), N(NullKind::NaT), false},
      {"text bytes", S("ab"), S("ab"), true},
      {"text prefix", S("ab"), S("a"), false},
      {"int and text", I(1), S("1"), false},
      {"bool and int", B(true), I(1), false},
      {"intervals differing in subtype", IV(0, 1, IntervalClosed::Right, IntervalSubtype::Int64), IV(0, 1), true},
      {"intervals differing in closed side", IV(0, 1, IntervalClosed::Left), IV(0, 1), false},
      {"interval bounds -0.0 and 0.0", IV(-0.0, 1), IV(0.0, 1), true},
      {"monthly periods ignore the anchor", P(5, PeriodFreqKind::Monthly, 1), P(5, PeriodFreqKind::Monthly, 7), true},
      {"annual periods compare the anchor", P(5, PeriodFreqKind::Annual, 1), P(5, PeriodFreqKind::Annual, 12),
       false},
      {"periods of other kinds", P(5, PeriodFreqKind::Monthly), P(5, PeriodFreqKind::Daily), false},
  };
  for (const EqCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_eq(c.a, c.b), c.equal);
    EXPECT_EQ(label_eq(c.b, c.a), c.equal);
    if (c.equal) {
      EXPECT_EQ(hash_of(c.a), hash_of(c.b));
      EXPECT_EQ(label_cmp(c.a, c.b), 0);
      EXPECT_EQ(label_cmp(c.b, c.a), 0);
    }
  }
}

TEST(IndexLabelEquality, IntervalWithNaNBoundIsUnequalToItselfYetOrdersEqual) {
  const IndexLabel x = IV(kNaN, 1);
  EXPECT_FALSE(label_eq(x, x));
  EXPECT_EQ(label_cmp(x, x), 0);
}

struct LessCase {
  const char* what;
  IndexLabel lo;
  IndexLabel hi;
};

TEST(IndexLabelOrder, StrictPairsInBothDirections) {
  const std::vector<LessCase> cases = {
      {"NaN after the largest float", F(1e308), F(kNaN)},
      {"NaN after the largest int", I(kMax), F(kNaN)},
      {"infinity before NaN", F(kInf), F(kNaN)},
      {"int below 2^63", I(kMax), F(kTwo63)},
      {"float below -2^63", F(-1e19), I(kMin)},
      {"int below a larger fraction", I(2), F(2.5)},
      {"fraction below the next int", F(2.5), I(3)},
      {"negative fraction below its truncation", F(-2.5), I(-2)},
      {"exact above 2^53", F(9007199254740992.0), I(9007199254740993)},
      {"float below a text", F(kNaN), S("")},
      {"text prefix first", S("a"), S("ab")},
      {"bytes compare unsigned", S("z"), S("\xc3\xa9")},
      {"text before duration", S("zzz"), TD(kNaT)},
      {"duration before instant", TD(5), DT(5)},
      {"NaT instant first", DT(kNaT), DT(kMin + 1)},
      {"instant before bool", DT(kMax), B(false)},
      {"false before true", B(false), B(true)},
      {"bool before period", B(true), P(kNaT, PeriodFreqKind::Daily)},
      {"period by ordinal first", P(1, PeriodFreqKind::Nanoseconds), P(2, PeriodFreqKind::Annual, 1)},
      {"period by kind number", P(1, PeriodFreqKind::Annual, 12), P(1, PeriodFreqKind::Quarterly, 1)},
      {"period by anchor", P(1, PeriodFreqKind::Weekly, 0), P(1, PeriodFreqKind::Weekly, 6)},
      {"period before interval", P(kMax, PeriodFreqKind::Daily), IV(-kInf, -kInf)},
      {"interval by left bound", IV(0, 5), IV(1, 2)},
      {"interval by right bound", IV(0, 1), IV(0, 2)},
      {"interval by closed number", IV(0, 1, IntervalClosed::Left), IV(0, 1, IntervalClosed::Right)},
      {"interval with NaN bound last", IV(kInf, kInf), IV(kNaN, 0)},
      {"interval before null", IV(kNaN, kNaN), N(NullKind::Null)},
      {"nulls by kind", N(NullKind::NaN), N(NullKind::NaT)},
  };
  for (const LessCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(label_cmp(c.lo, c.hi), -1);
    EXPECT_EQ(label_cmp(c.hi, c.lo), 1);
    EXPECT_EQ(types::label_cmp_forward(c.lo, c.hi), -1);
  }
}

TEST(IndexLabelHash, FeedsTheFixedWords) {
  // The empty text feeds its kind, its byte hash and the terminator.
  constexpr std::uint64_t k = LabelHasher::kMultiplier;
  const unsigned __int128 p = static_cast<unsigned __int128>(0x243f6a8885a308d3ULL) * 0x13198a2e03707344ULL;
  const std::uint64_t byte_hash = static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
  std::uint64_t state = 0;
  for (const std::uint64_t w : {std::uint64_t{1}, byte_hash, std::uint64_t{0xff}}) state = (state + w) * k;
  EXPECT_EQ(hash_of(S("")), state);

  // A non-integral float feeds 4 and its folded bits; an integral one hashes as the int.
  const std::uint64_t bits = 0x3ff8000000000000ULL;  // 1.5
  EXPECT_EQ(hash_of(F(1.5)), ((0 + 4) * k + (bits ^ (bits >> 32))) * k);
  EXPECT_EQ(hash_of(F(7.0)), hash_of(I(7)));
  EXPECT_NE(hash_of(TD(7)), hash_of(DT(7)));
}

TEST(IndexLabelText, DisplayForms) {
  const std::vector<std::pair<IndexLabel, std::string>> cases = {
      {I(-5), "-5"},
      {I(kMin), "-9223372036854775808"},
      {S("a b"), "a b"},
      {F(1.0), "1.0"},
      {F(-0.0), "-0.0"},
      {F(0.5), "0.5"},
      {F(1e16), "10000000000000000.0"},
      {F(1e-5), "0.00001"},
      {F(kInf), "inf"},
      {F(-kInf), "-inf"},
      {F(kNaN), "NaN"},
      {B(true), "True"},
      {B(false), "False"},
      {N(NullKind::Null), "None"},
      {N(NullKind::NaN), "NaN"},
      {N(NullKind::NaT), "NaT"},
      {DT(1'500'000'000), "1970-01-01 00:00:01.5"},
      {DT(kNaT), "NaT"},
      {TD(kNaT), "NaT"},
      {IV(0, 1, IntervalClosed::Right, IntervalSubtype::Int64), "(0, 1]"},
      {IV(0.5, 1, IntervalClosed::Left), "[0.5, 1.0)"},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(types::label_to_string(label), text);
    std::string sink = "x:";
    types::label_display(label, sink);
    EXPECT_EQ(sink, "x:" + text);
  }
  EXPECT_EQ(types::index_label_debug_fmt(types::label_from_str("q")), "Utf8(\"q\")");
}

TEST(IndexLabelText, DatetimeTexts) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {kNaT, "NaT"},
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59.999999999"},
      {1, "1970-01-01 00:00:00.000000001"},
      {1'500'000'000, "1970-01-01 00:00:01.5"},
      {1'704'164'645'000'000'000, "2024-01-02 03:04:05"},
      {951'782'400'000'000'000, "2000-02-29 00:00:00"},
      {kMax, "2262-04-11 23:47:16.854775807"},
      {kMin + 1, "1677-09-21 00:12:43.145224193"},
  };
  for (const auto& [ns, text] : cases) EXPECT_EQ(types::format_datetime_ns(ns), text) << ns;
}

TEST(IndexLabelConversions, ExactIntegersAndMissing) {
  EXPECT_EQ(types::float_to_exact_i64(-0.0), 0);
  EXPECT_EQ(types::float_to_exact_i64(-kTwo63), kMin);
  EXPECT_EQ(types::float_to_exact_i64(kTwo63), std::nullopt);
  EXPECT_EQ(types::float_to_exact_i64(0.5), std::nullopt);
  EXPECT_EQ(types::float_to_exact_i64(kNaN), std::nullopt);
  EXPECT_EQ(types::float_to_exact_i64(-kInf), std::nullopt);
  EXPECT_EQ(types::label_as_exact_i64(I(4)), 4);
  EXPECT_EQ(types::label_as_exact_i64(F(4.0)), 4);
  EXPECT_EQ(types::label_as_exact_i64(S("4")), std::nullopt);
  EXPECT_EQ(types::label_as_exact_i64(B(true)), std::nullopt);

  for (const IndexLabel& l : {N(), F(kNaN), DT(kNaT), TD(kNaT), P(kNaT, PeriodFreqKind::Monthly)})
    EXPECT_TRUE(types::label_is_missing(l)) << types::index_label_debug_fmt(l);
  for (const IndexLabel& l : {I(kMin), F(kInf), S(""), DT(0), B(false), IV(kNaN, kNaN)})
    EXPECT_FALSE(types::label_is_missing(l)) << types::index_label_debug_fmt(l);
}

}  // namespace
}  // namespace qv::index::test::label_test
