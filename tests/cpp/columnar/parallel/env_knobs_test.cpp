#include "columnar/parallel/env_knobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "parallel_test_support.h"

namespace qv::columnar {
namespace {

constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();

std::string u128_text(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

TEST(EnvNumber, ParsesTheDecimalRule) {
  struct Case {
    std::optional<std::string> raw;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"4", 4},
      {" 4 ", 4},
      {"+4", 4},
      {"\t4\r\n", 4},
      {"\u00a04\u3000", 4},  // no-break space and ideographic space are trimmed too
      {"0004", 4},
      {"0", 0},  // 0 is a value, not the default
      {std::nullopt, 8},
      {"", 8},
      {"   ", 8},
      {"+", 8},
      {"-", 8},
      {"-4", 8},
      {"-0", 8},
      {"4a", 8},
      {"4 4", 8},
      {"++4", 8},
      {"+-4", 8},
      {"+ 4", 8},
      {"0x10", 8},
      {"\uff14", 8},  // a full-width digit is not an ASCII digit
      {"18446744073709551615", kU64Max},
      {"18446744073709551616", 8},
      {"99999999999999999999", 8},
  };
  for (const auto& c : cases) {
    const auto raw = c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt;
    EXPECT_EQ(parse_env_u64(raw, 8), c.expected) << (c.raw ? "\"" + *c.raw + "\"" : "unset");
  }
}

TEST(EnvNumber, Width128) {
  const u128 fallback = 2000000;
  const u128 max = ~u128{0};
  const std::string max_text = u128_text(max);
  EXPECT_EQ(max_text, "340282366920938463463374607431768211455");
  EXPECT_EQ(parse_env_u128(std::string_view("1234567890123456789012345"), fallback),
            u128{1234567890123456789ULL} * 1000000 + 12345);
  EXPECT_EQ(parse_env_u128(std::string_view(max_text), fallback), max);
  EXPECT_EQ(parse_env_u128(std::string_view("340282366920938463463374607431768211456"), fallback), fallback);
  EXPECT_EQ(parse_env_u128(std::string_view(" +0 "), fallback), u128{0});
}

TEST(EnvFlag, OnWhenSetNonEmptyAndNotZero) {
  struct Case {
    std::optional<std::string> raw;
    bool on;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false}, {"", false},    {"0", false},    {"1", true},   {"yes", true},
      {"00", true},          {" 0", true},   {"0 ", true},    {"false", true}, {"off", true},
  };
  for (const auto& c : cases) {
    const auto raw = c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt;
    EXPECT_EQ(parse_env_flag(raw), c.on) << (c.raw ? "\"" + *c.raw + "\"" : "unset");
  }
}

TEST(EnvRead, InvalidUtf8CountsAsUnset) {
  struct Case {
    std::string value;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"12", true},        {"\xc2\xa0" "12", true},  {"\xff", false},    {"12\x80", false},
      {"\xc0\xaf", false},  // overlong
      {"\xed\xa0\x80", false},  // surrogate
      {"\xe3\x80", false},      // cut short
  };
  for (const auto& c : cases) {
    ASSERT_EQ(setenv("QV_TEST_KNOB_PROBE", c.value.c_str(), 1), 0);
    const auto read = read_env_utf8("QV_TEST_KNOB_PROBE");
    EXPECT_EQ(read.has_value(), c.readable) << c.value;
    if (!c.readable) {
      EXPECT_EQ(parse_env_u64(read, 8), 8u);
    }
  }
  unsetenv("QV_TEST_KNOB_PROBE");
  EXPECT_FALSE(read_env_utf8("QV_TEST_KNOB_PROBE").has_value());
}

TEST(EnvKnobsIsolated, ReadOncePerProcess) {
  // Runs in a process of its own (ctest "_isolated"): nothing else may read these knobs first.
  setenv("QV_DOT_MAX_WORKERS", " +5 ", 1);
  setenv("QV_DOT_SERIAL", "0", 1);
  setenv("QV_DOT_WORK_PER_WORKER", "1234567890123456789012345", 1);
  setenv("QV_ELEMENTWISE_WRITE_ONCE", "off", 1);
  setenv("QV_ELEMENTWISE_MAX_WORKERS", "0", 1);
  setenv("QV_ELEMENTWISE_PAR_MIN", "1000", 1);
  EXPECT_EQ(read_dot_max_workers_env(), 5u);
  EXPECT_FALSE(read_dot_serial_env());
  EXPECT_EQ(read_dot_work_per_worker_env(), u128{1234567890123456789ULL} * 1000000 + 12345);
  EXPECT_TRUE(read_write_once_env());
  EXPECT_EQ(elementwise_env_knobs().max_workers, 0u);
  EXPECT_EQ(elementwise_env_knobs().par_min, 1000u);

  setenv("QV_DOT_MAX_WORKERS", "9", 1);
  setenv("QV_DOT_SERIAL", "1", 1);
  setenv("QV_ELEMENTWISE_PAR_MIN", "7", 1);
  EXPECT_EQ(read_dot_max_workers_env(), 5u);
  EXPECT_FALSE(read_dot_serial_env());
  EXPECT_EQ(elementwise_env_knobs().par_min, 1000u);

  // max_workers 0 sets no cap of its own: the pool size decides.
  testing::WorkerCountGuard guard(16);
  EXPECT_EQ(elementwise_workers(999), 1u);
  EXPECT_EQ(elementwise_workers(1000), 16u);
  testing::WorkerCountGuard one(1);
  EXPECT_EQ(elementwise_workers(1000000), 1u);
}

TEST(EnvKnobs, WorkerCapsAndWorkLimits) {
  struct Cap {
    std::uint64_t cap, limit, expected;
  };
  for (const auto& c : std::vector<Cap>{{0, 16, 16}, {4, 16, 4}, {16, 16, 16}, {32, 16, 16}, {8, 3, 3}}) {
    EXPECT_EQ(cap_workers(c.cap, c.limit), c.expected) << c.cap << " on " << c.limit;
  }
  EXPECT_EQ(work_limited_workers(10, 0), kU64Max);  // 0 switches the limit off
  EXPECT_EQ(work_limited_workers(10, 3), 3u);
  EXPECT_EQ(work_limited_workers(2, 3), 1u);  // a quotient of 0 counts as 1
  EXPECT_EQ(work_limited_workers(0, 5), 1u);
  EXPECT_EQ(work_limited_workers(u128{1} << 100, 1), kU64Max);
}

}  // namespace
}  // namespace qv::columnar
