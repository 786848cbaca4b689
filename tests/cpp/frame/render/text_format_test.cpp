#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame/render/text_format.h"
#include "types/error.h"

namespace qv::frame {
namespace {

std::vector<std::string> floats(std::vector<std::optional<double>> values, std::uint64_t precision = 6) {
  std::vector<OptF64> pairs;
  for (const auto& v : values) pairs.push_back(v ? OptF64{true, *v} : OptF64{});
  return format_float_texts_at(pairs, precision);
}

TEST(TextFormat, FloatTexts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(floats({1.0, 2.5}), (V{" 1.0", " 2.5"}));
  EXPECT_EQ(floats({1.5, 2.25}), (V{" 1.50", " 2.25"}));
  EXPECT_EQ(floats({-1.25, 3.0}), (V{"-1.25", " 3.00"}));
  EXPECT_EQ(floats({-0.0}), (V{"-0.0"}));
  EXPECT_EQ(floats({std::nullopt, std::nullopt}), (V{"NaN", "NaN"}));
  EXPECT_EQ(floats({1234567.891}), (V{" 1234567.891"}));
  EXPECT_EQ(floats({123456789.123}), (V{" 1.234568e+08"}));
  EXPECT_EQ(floats({1500000.0, 0.5}), (V{" 1500000.0", " 0.5"}));
  EXPECT_EQ(floats({1500000.0, 2e-7}), (V{" 1.500000e+06", " 2.000000e-07"}));
  EXPECT_EQ(floats({2e-7, std::nullopt}), (V{" 2.000000e-07", "NaN"}));
  EXPECT_EQ(floats({1e-7}, 8), (V{" 0.0000001"}));
  EXPECT_EQ(floats({std::numeric_limits<double>::infinity(), 1.0}), (V{" inf", " 1.0"}));
  EXPECT_EQ(floats({3.0}, 0), (V{" 3"}));
  EXPECT_EQ(floats({0.1}, 65535).front().substr(0, 8), " 0.10000");
  EXPECT_THROW(floats({1.0}, 65536), qv::Error);
}

TEST(TextFormat, TrimCommonZeros) {
  std::vector<std::string> t{" 1.500", "-2.000", "NaN", " inf", "1.0e+05"};
  trim_common_zeros(t);
  EXPECT_EQ(t, (std::vector<std::string>{" 1.5", "-2.0", "NaN", " inf", "1.0e+05"}));
}

TEST(TextFormat, Durations) {
  const std::int64_t day = 86'400'000'000'000;
  EXPECT_EQ(timedelta_text(3 * day, false), "3 days");
  EXPECT_EQ(timedelta_text(3 * day, true), "3 days 00:00:00");
  EXPECT_EQ(timedelta_text(1'000'000'000, false), "0 days 00:00:01");
  EXPECT_EQ(timedelta_text(-500'000'000, false), "-1 days +23:59:59.500000");
  EXPECT_EQ(timedelta_text(day + 1, false), "1 days 00:00:00.000000001");
}

TEST(TextFormat, TimestampResolution) {
  const std::int64_t day = 86'400'000'000'000;
  using V = std::vector<std::string>;
  std::vector<std::optional<std::int64_t>> dates{0, day, std::nullopt};
  EXPECT_EQ(datetime_text_resolution(dates, false), (V{"1970-01-01", "1970-01-02", "NaT"}));
  std::vector<std::optional<std::int64_t>> millis{0, 1'500'000'000};
  EXPECT_EQ(datetime_text_resolution(millis, false), (V{"1970-01-01 00:00:00.000", "1970-01-01 00:00:01.500"}));
  EXPECT_EQ(datetime_text_resolution(millis, true).back(), "1970-01-01 00:00:01.500000");
  std::vector<std::optional<std::int64_t>> nanos{-1};
  EXPECT_EQ(datetime_text_resolution(nanos, false), (V{"1969-12-31 23:59:59.999999999"}));
}

TEST(TextFormat, WidthsAndCounts) {
  EXPECT_NO_THROW(check_format_width(65535));
  EXPECT_THROW(check_format_width(65536), qv::Error);
  EXPECT_EQ(char_count("\xC3\xA9"), 1u);
  const std::string long_text = std::string(40, 'a') + "\xE2\x82\xAC" + std::string(5, 'b');
  EXPECT_EQ(char_count(long_text), 46u);
  EXPECT_EQ(nullable_float_text(1.5), " 1.5");
  EXPECT_EQ(nullable_float_text(-0.0), "-0.0");
  EXPECT_EQ(nullable_float_text(std::nan("")), " nan");
  EXPECT_EQ(nullable_float_text(2.0), " 2.0");
}

}  // namespace
}  // namespace qv::frame
