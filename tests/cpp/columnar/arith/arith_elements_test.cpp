#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/arith/arith_elements.h"
#include "types/error.h"

using namespace qv::columnar;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;
using qv::types::kNaT;

using qv::columnar::testing::same_float;

struct FloatCase {
  double a, b, want;
};

}  // namespace

// Python's float %: the remainder from fmod, the sign of the divisor.
TEST(ArithElements, FloatModFollowsPythonFloats) {
  const double nan = std::nan("");
  const FloatCase cases[] = {
      {5, 3, 2},        {-5, 3, 1},      {5, -3, -1},   {-5, -3, -2},  {6, 3, 0.0},
      {6, -3, -0.0},    {-0.0, 3, 0.0},  {0.0, -3, -0.0}, {5, kInf, 5},  {-5, kInf, kInf},
      {5, -kInf, -kInf}, {-5, -kInf, -5}, {1, 0, nan},   {kInf, 3, nan}, {nan, 3, nan},
      {3, nan, nan},    {1e300, 3, 0.0}, {0.7, 0.1, 0.09999999999999992}, {-0.7, 0.1, 8.326672684688674e-17},
      {1, 0.1, 0.09999999999999995},
  };
  for (const FloatCase& c : cases) EXPECT_TRUE(same_float(float_mod(c.a, c.b), c.want)) << c.a << " % " << c.b;
}

TEST(ArithElements, FloatFloorDivFollowsPythonFloats) {
  const double nan = std::nan("");
  const FloatCase cases[] = {
      {7, 2, 3},
      {-7, 2, -4},
      {7, -2, -4},
      {1, 0.1, 9},  // 1 / 0.1 rounds to 10, but 1 = 9 * 0.1 + 0.0999...
      {0.7, 0.1, 6},
      {0.0, 5, 0.0},
      {-0.0, 5, -0.0},
      {0.0, -5, -0.0},
      {1, 0, kInf},
      {-1, 0, -kInf},
      {0, 0, nan},
      {5, kInf, 0.0},
      {-5, kInf, -1},
      {kInf, 2, nan},
      {1e300, 3, 3.3333333333333335e299},
      // Quotients between 2^51 and 2^52, where Python's answer differs from floor(a / b).
      {22770366805759800.0, -6.4012612745437503, -3557168787393820.0},
      {259, 6.2096461400769027e-14, 4170930100644871.0},
  };
  for (const FloatCase& c : cases) EXPECT_TRUE(same_float(float_floordiv(c.a, c.b), c.want)) << c.a << " // " << c.b;
}

TEST(ArithElements, FloatModAndFloorDivReassembleTheDividend) {
  // q * b + r == a within rounding, and r has the sign of b, over a spread of pairs.
  const double as[] = {7.5, -7.5, 1e-3, -123456.789, 1e15, 3.0};
  const double bs[] = {0.3, -0.3, 2.0, -1e-4, 7.0, -1e10};
  for (double a : as) {
    for (double b : bs) {
      const double q = float_floordiv(a, b), r = float_mod(a, b);
      EXPECT_EQ(std::floor(q), q) << a << " " << b;
      EXPECT_TRUE(r == 0 || std::signbit(r) == std::signbit(b)) << a << " " << b;
      EXPECT_LT(std::fabs(r), std::fabs(b)) << a << " " << b;
      EXPECT_NEAR(q * b + r, a, std::max(std::fabs(a), std::fabs(b)) * 1e-12) << a << " " << b;
    }
  }
}

TEST(ArithElements, IntegerFunctionsWrapAndFloor) {
  struct Case {
    std::int64_t a, b, mod, floordiv;
  };
  const Case cases[] = {
      {7, 2, 1, 3}, {-7, 2, 1, -4}, {7, -2, -1, -4}, {-7, -2, -1, 3}, {6, 3, 0, 2}, {0, -5, 0, 0},
      {kMin, -1, 0, kMin}, {kMin, 1, 0, kMin}, {kMax, -1, 0, -kMax}, {kMin, 3, 1, -3074457345618258603},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int_mod(c.a, c.b), c.mod) << c.a << " % " << c.b;
    EXPECT_EQ(int_floordiv(c.a, c.b), c.floordiv) << c.a << " // " << c.b;
  }
  EXPECT_EQ(int_wrapping_add(kMax, 1), kMin);
  EXPECT_EQ(int_wrapping_sub(kMin, 1), kMax);
  EXPECT_EQ(int_wrapping_mul(kMax, 2), -2);
  EXPECT_EQ(int_wrapping_pow(2, 64), 0);
  EXPECT_EQ(int_wrapping_pow(2, 63), kMin);
  EXPECT_EQ(int_wrapping_pow(-3, 3), -27);
  EXPECT_EQ(int_wrapping_pow(kMin, 0), 1);
  EXPECT_EQ(int_wrapping_pow(3, 40), -6289078614652622815);  // 3^40 - 2^64

  // Zero divisors are excluded by every caller; reaching one is a broken invariant.
  EXPECT_THROW(int_mod(1, 0), qv::Panic);
  EXPECT_THROW(int_floordiv(1, 0), qv::Panic);
}

TEST(ArithElements, NanosecondArithmeticGivesNaTInsteadOfWrapping) {
  EXPECT_EQ(datetime_checked_add(kMax, 1), kNaT);
  EXPECT_EQ(datetime_checked_add(kNaT, 0), kNaT);
  EXPECT_EQ(datetime_checked_add(0, kNaT), kNaT);
  EXPECT_EQ(datetime_checked_sub(kNaT, 0), kNaT);
  EXPECT_EQ(datetime_checked_sub(kMin + 1, 2), kNaT);
  EXPECT_EQ(datetime_checked_sub(kMax, -1), kNaT);
  EXPECT_EQ(datetime_checked_add(-5, 8), 3);
  EXPECT_EQ(datetime_checked_sub(-5, 8), -13);
}
