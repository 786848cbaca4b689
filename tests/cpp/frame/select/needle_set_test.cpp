#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/select/needle_set.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace needle_set_test_local {

using testing::kInf;
using testing::kNaN;
using types::NullKind;
using types::PeriodFreq;
using types::PeriodFreqKind;
using types::Scalar;
using Needles = std::vector<Scalar>;

constexpr double kTwo63 = 9223372036854775808.0;

// One value against one needle list, both ways through the rule.
TEST(NeedleSet, MatchingTable) {
  struct Case {
    std::string what;
    Scalar value;
    std::vector<Scalar> needles;
    bool member;
  };
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq daily{PeriodFreqKind::Daily, 0};
  const PeriodFreq annual_dec{PeriodFreqKind::Annual, 12};
  const PeriodFreq annual_jun{PeriodFreqKind::Annual, 6};
  const std::vector<Case> cases = {
      {"true is 1", Scalar::boolean(true), {Scalar::int64(1)}, true},
      {"true is 1.0", Scalar::boolean(true), {Scalar::float64(1.0)}, true},
      {"false is 0", Scalar::boolean(false), {Scalar::int64(0)}, true},
      {"false is -0.0", Scalar::boolean(false), {Scalar::float64(-0.0)}, true},
      {"true is not 2", Scalar::boolean(true), {Scalar::int64(2)}, false},
      {"1 is true", Scalar::int64(1), {Scalar::boolean(true)}, true},
      {"0 is false", Scalar::int64(0), {Scalar::boolean(false)}, true},
      {"2 is not true", Scalar::int64(2), {Scalar::boolean(true)}, false},
      {"2 is 2.0", Scalar::int64(2), {Scalar::float64(2.0)}, true},
      {"2.0 is 2", Scalar::float64(2.0), {Scalar::int64(2)}, true},
      {"3.5 is no integer", Scalar::float64(3.5), {Scalar::int64(3), Scalar::int64(4)}, false},
      {"1.0 is true", Scalar::float64(1.0), {Scalar::boolean(true)}, true},
      {"2^63 is no int64", Scalar::float64(kTwo63), {Scalar::int64(INT64_MAX)}, false},
      {"-2^63 is the smallest int64", Scalar::float64(-kTwo63), {Scalar::int64(INT64_MIN)}, true},
      {"inf is no integer", Scalar::float64(kInf), {Scalar::int64(INT64_MAX)}, false},
      {"-0.0 is 0.0", Scalar::float64(-0.0), {Scalar::float64(0.0)}, true},
      {"0.0 is -0.0", Scalar::float64(0.0), {Scalar::float64(-0.0)}, true},
      {"0 is -0.0", Scalar::int64(0), {Scalar::float64(-0.0)}, true},
      {"NaN is NaN", Scalar::float64(kNaN), {Scalar::float64(-kNaN)}, true},
      {"NaN is not Null", Scalar::float64(kNaN), {Scalar::null()}, false},
      {"NaN is not NaT", Scalar::float64(kNaN), {Scalar::datetime64(types::kNaT)}, false},
      {"Null is Null", Scalar::null(), {Scalar::null()}, true},
      {"Null is not NaN", Scalar::null(), {Scalar::float64(kNaN)}, false},
      {"Null(NaN) is NaN", Scalar::null(NullKind::NaN), {Scalar::float64(kNaN)}, true},
      {"NaT is any NaT", Scalar::timedelta64(types::kNaT), {Scalar::period(types::kNaT, daily)}, true},
      {"NaT datetime is a NaT needle", Scalar::datetime64(types::kNaT), {Scalar::timedelta64(types::kNaT)}, true},
      {"Null(NaT) is NaT", Scalar::null(NullKind::NaT), {Scalar::datetime64(types::kNaT)}, true},
      {"text", Scalar::utf8("ab"), {Scalar::utf8("a"), Scalar::utf8("ab")}, true},
      {"text is not number", Scalar::utf8("1"), {Scalar::int64(1)}, false},
      {"number is not text", Scalar::int64(1), {Scalar::utf8("1")}, false},
      {"datetime", Scalar::datetime64(5), {Scalar::datetime64(5)}, true},
      {"datetime is not duration", Scalar::datetime64(5), {Scalar::timedelta64(5)}, false},
      {"datetime is not int", Scalar::datetime64(5), {Scalar::int64(5)}, false},
      {"period", Scalar::period(7, monthly), {Scalar::period(7, monthly)}, true},
      // Periods of other frequencies are other periods, whatever their ordinal.
      {"period of another frequency", Scalar::period(7, monthly), {Scalar::period(7, daily)}, false},
      {"period of another anchor", Scalar::period(7, annual_dec), {Scalar::period(7, annual_jun)}, false},
      {"interval", Scalar::interval(0, 1, types::IntervalClosed::Right), {Scalar::interval(0, 1, types::IntervalClosed::Right)}, true},
      {"interval sides", Scalar::interval(0, 1, types::IntervalClosed::Left), {Scalar::interval(0, 1, types::IntervalClosed::Right)}, false},
      {"bytes object", Scalar::object(types::ObjectValue::bytes("x")), {Scalar::object(types::ObjectValue::bytes("x"))}, true},
      {"bytes object differs", Scalar::object(types::ObjectValue::bytes("x")), {Scalar::object(types::ObjectValue::bytes("y"))}, false},
      {"empty needles", Scalar::int64(1), {}, false},
  };
  for (const Case& c : cases) {
    const NeedleSet set = needle_set_from_scalars(c.needles);
    EXPECT_EQ(needle_set_contains(set, c.value), c.member) << c.what;
    if (c.value.is(types::ScalarTag::Float64) && c.value.as_f64() == c.value.as_f64()) {
      EXPECT_EQ(needle_set_contains_f64(set, c.value.as_f64()), c.member) << c.what;
    }
  }
}

TEST(NeedleSet, NeedlesLandByKind) {
  const NeedleSet set = needle_set_from_scalars(Needles{Scalar::int64(1), Scalar::int64(1), Scalar::float64(-0.0),
                                                 Scalar::float64(kNaN), Scalar::null(), Scalar::utf8("a"),
                                                 Scalar::datetime64(types::kNaT), Scalar::boolean(true)});
  EXPECT_EQ(set.int64.size(), 1u);
  EXPECT_EQ(set.float64.size(), 1u);
  EXPECT_TRUE(set.float64.contains(0));  // -0.0 stored as the pattern of 0.0
  EXPECT_EQ(set.missing_kinds.size(), 3u);
  EXPECT_EQ(set.texts.size(), 1u);
  EXPECT_EQ(set.bools.size(), 1u);
  EXPECT_TRUE(set.datetimes.empty());
  EXPECT_TRUE(set.periods.empty());
}

}  // namespace needle_set_test_local
}  // namespace
}  // namespace qv::frame
