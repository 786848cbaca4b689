#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "types/float_text.h"

namespace float_text_test {

using namespace qv::types;

namespace {

struct FloatCase {
  double x;
  const char* display;
  const char* debug;
  const char* repr;
};

const double kInf = std::numeric_limits<double>::infinity();

const FloatCase kCases[] = {
    {1.0, "1", "1.0", "1.0"},
    {-0.0, "-0", "-0.0", "-0.0"},
    {0.0, "0", "0.0", "0.0"},
    {0.1, "0.1", "0.1", "0.1"},
    {2.5, "2.5", "2.5", "2.5"},
    {100.0, "100", "100.0", "100.0"},
    {0.0001, "0.0001", "0.0001", "0.0001"},
    {1e-5, "0.00001", "1e-5", "1e-05"},
    {1.5e-7, "0.00000015", "1.5e-7", "1.5e-07"},
    {1e15, "1000000000000000", "1000000000000000.0", "1000000000000000.0"},
    {1e16, "10000000000000000", "1e16", "1e+16"},
    {1e19, "10000000000000000000", "1e19", "1e+19"},
    {1.2345e100, nullptr, "1.2345e100", "1.2345e+100"},
    {-2.75, "-2.75", "-2.75", "-2.75"},
    {std::nan(""), "NaN", "NaN", "nan"},
    {kInf, "inf", "inf", "inf"},
    {-kInf, "-inf", "-inf", "-inf"},
};

}  // namespace

TEST(FloatText, ThreeFormsOnATable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.repr);
    if (c.display) {
      EXPECT_EQ(float_display_text(c.x), c.display);
    }
    EXPECT_EQ(float_debug_text(c.x), c.debug);
    EXPECT_EQ(format_float(c.x), c.repr);
  }
  EXPECT_EQ(float_display_text(1.2345e100), "12345" + std::string(96, '0'));
  EXPECT_EQ(float_display_text(1e20), "1" + std::string(20, '0'));
}

TEST(FloatText, ShortestRoundTrip) {
  for (double x : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 123456.789}) {
    EXPECT_EQ(std::strtod(format_float(x).c_str(), nullptr), x);
    EXPECT_EQ(std::strtod(float_display_text(x).c_str(), nullptr), x);
  }
  EXPECT_EQ(format_float(0.30000000000000004), "0.30000000000000004");
  EXPECT_EQ(format_float(5e-324), "5e-324");
}

}  // namespace float_text_test
