#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "types/scalar.h"
#include "types/scalar_reductions.h"

namespace scalar_reductions_test {

using namespace qv::types;

namespace {

constexpr std::int64_t kDay = 86'400'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Scalar F(double x) { return Scalar::float64(x); }
Scalar I(std::int64_t x) { return Scalar::int64(x); }
Scalar B(bool b) { return Scalar::boolean(b); }
Scalar S(const char* s) { return Scalar::utf8(s); }
Scalar Td(std::int64_t ns) { return Scalar::timedelta64(ns); }
Scalar Dt(std::int64_t ns) { return Scalar::datetime64(ns); }
Scalar P(std::int64_t ord, PeriodFreq f = {PeriodFreqKind::Monthly, 0}) { return Scalar::period(ord, f); }
Scalar Iv(double l, double r) { return Scalar::interval(l, r, IntervalClosed::Right); }
Scalar None() { return Scalar::null(NullKind::Null); }
Scalar NoResult() { return Scalar::null(NullKind::NaN); }

// Exact equality by tag and payload (float bits; all NaNs alike), without going
// through the general Scalar equality.
std::string describe(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Null: return "Null(" + std::to_string(static_cast<int>(v.null_kind())) + ")";
    case ScalarTag::Bool: return v.as_bool() ? "Bool(true)" : "Bool(false)";
    case ScalarTag::Int64: return "Int64(" + std::to_string(v.as_int64()) + ")";
    case ScalarTag::Float64: {
      const double x = v.as_f64();
      if (std::isnan(x)) return "Float64(nan)";
      char buf[64];
      std::snprintf(buf, sizeof buf, "Float64(%.17g %a)", x, x);
      return buf;
    }
    case ScalarTag::Utf8: return "Utf8(" + v.as_utf8() + ")";
    case ScalarTag::Timedelta64: return "Timedelta64(" + std::to_string(v.as_timedelta_ns()) + ")";
    case ScalarTag::Datetime64: return "Datetime64(" + std::to_string(v.as_datetime_ns()) + ")";
    case ScalarTag::Period:
      return "Period(" + std::to_string(v.as_period().ordinal) + "," +
             std::to_string(static_cast<int>(v.as_period().freq.kind)) + "," +
             std::to_string(v.as_period().freq.anchor) + ")";
    case ScalarTag::Interval:
      return "Interval(" + std::to_string(v.as_interval().left) + "," +
             std::to_string(v.as_interval().right) + ")";
    case ScalarTag::Object: return "Object";
  }
  return "?";
}

struct Case {
  const char* what;
  std::function<Scalar(std::span<const Scalar>)> op;
  std::vector<Scalar> values;
  Scalar want;
};

auto with_ddof(Scalar (*f)(std::span<const Scalar>, std::uint64_t), std::uint64_t ddof) {
  return [f, ddof](std::span<const Scalar> v) { return f(v, ddof); };
}
auto at_q(double q) {
  return [q](std::span<const Scalar> v) { return scalar_values_quantile(v, q); };
}

const PeriodFreq kWeeklySun{PeriodFreqKind::Weekly, 6};
const PeriodFreq kWeeklyMon{PeriodFreqKind::Weekly, 0};

std::vector<Case> cases() {
  return {
      {"sum empty", scalar_values_sum, {}, F(0.0)},
      {"sum only missing", scalar_values_sum, {None(), F(kNaN)}, F(0.0)},
      {"sum mixed numbers", scalar_values_sum, {I(1), B(true), F(2.5), S("x")}, F(4.5)},
      {"sum compensated", scalar_values_sum, {F(1e16), F(1.0), F(1.0)}, F(1e16 + 2.0)},
      {"sum infinite keeps going", scalar_values_sum, {F(kInf), F(1.0), F(2.0)}, F(kInf)},
      {"sum durations", scalar_values_sum, {Td(kDay), Td(kNaT), None()}, Td(kDay)},
      {"sum durations beside a NaT date", scalar_values_sum, {Td(kDay), Dt(kNaT)}, Td(kDay)},
      {"sum all-NaT durations", scalar_values_sum, {Td(kNaT), Td(kNaT)}, Td(0)},
      {"sum duration skipped in a mix", scalar_values_sum, {Td(kDay), I(1)}, F(1.0)},
      {"sum duration overflow", scalar_values_sum, {Td(kMax), Td(1)}, Td(kNaT)},
      {"sum duration hitting NaT", scalar_values_sum, {Td(kNaT + 1), Td(-1)}, Td(kNaT)},

      {"prod empty", scalar_values_prod, {}, F(1.0)},
      {"prod numbers", scalar_values_prod, {I(2), F(3.5)}, F(7.0)},
      {"prod durations only", scalar_values_prod, {Td(kDay)}, NoResult()},
      {"prod duration in a mix", scalar_values_prod, {Td(kDay), I(3)}, F(3.0)},

      {"mean skips text", scalar_values_mean, {I(1), I(2), S("a")}, F(1.5)},
      {"mean empty", scalar_values_mean, {}, NoResult()},
      {"mean dates truncate", scalar_values_mean, {Dt(0), Dt(1)}, Dt(0)},
      {"mean negative dates truncate toward zero", scalar_values_mean, {Dt(-3), Dt(-4)}, Dt(-3)},
      {"mean durations in 128 bits", scalar_values_mean, {Td(kMax), Td(kMax)}, Td(kMax)},
      {"mean all-NaT durations", scalar_values_mean, {Td(kNaT)}, Td(kNaT)},
      {"mean durations and dates mixed", scalar_values_mean, {Td(1), Dt(1)}, NoResult()},
      {"mean periods have no mean", scalar_values_mean, {P(1), P(2)}, NoResult()},

      {"median even count", scalar_values_median, {I(3), I(1), I(2), I(10)}, F(2.5)},
      {"median odd count", scalar_values_median, {F(5.0), I(1), B(true)}, F(1.0)},
      {"median durations", scalar_values_median, {Td(1), Td(2)}, Td(1)},
      {"median negative durations", scalar_values_median, {Td(-1), Td(-2)}, Td(-1)},
      {"median extreme durations", scalar_values_median, {Td(kMax), Td(kMax - 2)}, Td(kMax - 1)},
      {"median periods keep freq", scalar_values_median, {P(5, kWeeklySun), P(1, kWeeklySun), P(3, kWeeklySun)},
       P(3, kWeeklySun)},
      {"median all-NaT", scalar_values_median, {Td(kNaT)}, NoResult()},
      {"median none", scalar_values_median, {S("a")}, NoResult()},

      {"quantile interpolates", at_q(0.25), {I(1), I(2), I(3), I(4)}, F(1.75)},
      {"quantile q=0", at_q(0.0), {I(4), I(2), I(3), I(1)}, F(1.0)},
      {"quantile q=1", at_q(1.0), {I(4), I(2), I(3), I(1)}, F(4.0)},
      {"quantile q out of range", at_q(1.5), {I(1), I(2)}, NoResult()},
      {"quantile q NaN", at_q(kNaN), {I(1), I(2)}, NoResult()},
      {"quantile one number", at_q(0.3), {F(5.0)}, F(5.0)},
      {"quantile NaT date", at_q(0.5), {Dt(kNaT)}, Dt(kNaT)},
      {"quantile dates truncate", at_q(0.25), {Dt(10), Dt(0)}, Dt(2)},
      {"quantile one date", at_q(0.9), {Dt(7), None()}, Dt(7)},

      {"var", with_ddof(scalar_values_var, 1), {I(1), I(2), I(3), I(4)}, F(1.6666666666666667)},
      {"var ddof too large", with_ddof(scalar_values_var, 4), {I(1), I(2), I(3), I(4)}, NoResult()},
      {"var durations", with_ddof(scalar_values_var, 1), {Td(1), Td(3)}, Td(2)},
      {"var durations ddof too large", with_ddof(scalar_values_var, 2), {Td(1), Td(3)}, Td(kNaT)},
      {"var dates are no numbers", with_ddof(scalar_values_var, 1), {Dt(1), Dt(3)}, NoResult()},
      {"std", with_ddof(scalar_values_std, 1), {I(1), I(2), I(3), I(4)}, F(std::sqrt(5.0 / 3.0))},
      {"std dates give a duration", with_ddof(scalar_values_std, 1), {Dt(0), Dt(2)}, Td(1)},
      {"std periods", with_ddof(scalar_values_std, 1), {P(1), P(5)}, NoResult()},
      {"sem", with_ddof(scalar_values_sem, 1), {I(1), I(2), I(3), I(4)}, F(std::sqrt(5.0 / 3.0 / 4.0))},
      {"sem durations", with_ddof(scalar_values_sem, 1), {Td(1), Td(3)}, Td(1)},
      {"var two-pass numbers", with_ddof(scalar_values_var_two_pass, 0), {I(1), I(2), I(3), I(4)}, F(1.25)},
      {"sem two-pass numbers", with_ddof(scalar_values_sem_two_pass, 1), {I(1), I(2), I(3), I(4)},
       F(std::sqrt(5.0 / 3.0) / 2.0)},
      {"std two-pass numbers", with_ddof(scalar_values_std_two_pass, 1), {I(1), I(2), I(3), I(4)},
       F(std::sqrt(5.0 / 3.0))},

      {"skew too few", scalar_values_skew, {I(1), I(2)}, NoResult()},
      {"skew flat", scalar_values_skew, {I(1), I(1), I(1)}, F(0.0)},
      {"skew", scalar_values_skew, {I(1), I(2), I(3), I(10)}, F(1.763632614803888)},
      {"skew two-pass too few", scalar_values_skew_two_pass, {I(1), I(2)}, NoResult()},
      {"skew two-pass flat", scalar_values_skew_two_pass, {I(1), I(1), I(1)}, F(0.0)},
      {"skew two-pass", scalar_values_skew_two_pass, {I(1), I(2), I(3), I(10)}, F(1.7636326148038879)},
      {"kurt too few", scalar_values_kurt, {I(1), I(2), I(3)}, NoResult()},
      {"kurt flat", scalar_values_kurt, {I(1), I(1), I(1), I(1)}, F(0.0)},
      {"kurt", scalar_values_kurt, {I(1), I(2), I(3), I(10)}, F(3.227999999999998)},

      {"min mixed numbers", scalar_values_min, {I(2), F(1.5), B(true)}, B(true)},
      {"max mixed numbers", scalar_values_max, {I(2), F(1.5), B(true)}, I(2)},
      {"min keeps the first of equals", scalar_values_min, {I(1), F(1.0)}, I(1)},
      {"min text", scalar_values_min, {S("b"), S("a")}, S("a")},
      {"min text prefix first", scalar_values_min, {S("ab"), S("a")}, S("a")},
      {"min text bytewise", scalar_values_min, {S("\xc3\xa9"), S("z")}, S("z")},
      {"min text and number", scalar_values_min, {S("a"), I(1)}, NoResult()},
      {"min periods of other anchors", scalar_values_min, {P(1, kWeeklySun), P(2, kWeeklyMon)}, NoResult()},
      {"max periods", scalar_values_max, {P(1, kWeeklySun), P(2, kWeeklySun)}, P(2, kWeeklySun)},
      {"min intervals", scalar_values_min, {Iv(2, 3), Iv(1, 5), Iv(1, 4)}, Iv(1, 4)},
      {"max intervals", scalar_values_max, {Iv(2, 3), Iv(1, 5), Iv(2, 1)}, Iv(2, 3)},
      {"min interval with NaN bound", scalar_values_min, {Iv(1, 2), Iv(kNaN, 3)}, NoResult()},
      {"max durations skip NaT", scalar_values_max, {Td(kNaT), Td(-5), Td(3)}, Td(3)},
      {"min only missing", scalar_values_min, {None(), F(kNaN), Dt(kNaT)}, NoResult()},
      {"max of durations and numbers", scalar_values_max, {Td(5), I(1)}, NoResult()},

      {"concat text", scalar_values_concat_text, {S("ab"), I(1), S("c")}, S("abc")},
      {"concat without text", scalar_values_concat_text, {I(1), I(2)}, I(0)},

      {"count", scalar_values_count, {None(), F(kNaN), Td(kNaT), P(kNaT), I(0), S("")}, I(2)},
  };
}

bool same(const Scalar& a, const Scalar& b) { return describe(a) == describe(b); }

}  // namespace

TEST(ScalarReductions, CaseTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const Scalar got = c.op(c.values);
    EXPECT_TRUE(same(got, c.want)) << "got " << describe(got) << ", want " << describe(c.want);
  }
}

TEST(ScalarReductions, ObjectsAreTheirOwnExtremeButNeverCompare) {
  const Scalar obj = Scalar::object(ObjectValue::bytes("blob"));
  const std::vector<Scalar> one = {None(), obj};
  const Scalar got = scalar_values_min(one);
  ASSERT_TRUE(got.is(ScalarTag::Object));
  EXPECT_TRUE(got.as_object().same_block(obj.as_object()));

  const std::vector<Scalar> two = {obj, Scalar::object(ObjectValue::bytes("other"))};
  EXPECT_TRUE(same(scalar_values_max(two), NoResult()));
}

TEST(ScalarReductions, SelectionLeavesTheInputAlone) {
  const std::vector<Scalar> values = {I(9), I(1), I(5), I(3)};
  EXPECT_TRUE(same(scalar_values_median(values), F(4.0)));
  EXPECT_TRUE(same(scalar_values_quantile(values, 0.5), F(4.0)));
  EXPECT_TRUE(same(values[0], I(9)));
  EXPECT_TRUE(same(values[1], I(1)));
}

TEST(ScalarReductions, TemporalValuesNeedOneKind) {
  const std::vector<Scalar> mixed = {Td(1), Dt(2)};
  EXPECT_FALSE(collect_temporal_values(mixed).has_value());
  const std::vector<Scalar> periods = {P(1, kWeeklySun), P(kNaT, kWeeklySun), None(), P(4, kWeeklySun)};
  const auto tv = collect_temporal_values(periods);
  ASSERT_TRUE(tv.has_value());
  EXPECT_EQ(tv->kind.tag, ScalarTag::Period);
  EXPECT_EQ(tv->payloads, (std::vector<double>{1.0, 4.0}));
  const std::vector<Scalar> nat_only = {Dt(kNaT), F(kNaN)};
  const auto nat = collect_temporal_values(nat_only);
  ASSERT_TRUE(nat.has_value());
  EXPECT_EQ(nat->kind.tag, ScalarTag::Datetime64);
  EXPECT_TRUE(nat->payloads.empty());
  const std::vector<Scalar> nothing = {None(), F(kNaN)};
  EXPECT_FALSE(collect_temporal_values(nothing).has_value());
}

}  // namespace scalar_reductions_test
