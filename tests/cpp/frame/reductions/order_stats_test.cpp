#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/reductions/order_stats.h"
#include "frame/reductions/percentiles.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::rejection_of;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(OrderStats, QuantilesOfSmallInputsFromBothKernels) {
  struct Case {
    std::vector<double> values;
    double q;
    double expected;
  };
  const std::vector<Case> cases{
      {{7.0}, 0.0, 7.0},
      {{7.0}, 0.7, 7.0},
      {{3, 1, 2}, 0.5, 2.0},
      {{3, 1, 2}, 0.0, 1.0},
      {{3, 1, 2}, 1.0, 3.0},
      {{1, 2, 3, 4}, 0.5, 2.5},
      {{1, 2, 3, 4}, 0.25, 1.75},
      {{4, 3, 2, 1}, 0.1, 1.3},
      {{-kInf, 1, kInf}, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    std::vector<double> sorted = c.values;
    sort_f64_ascending(sorted);
    std::vector<double> buffer = c.values;
    EXPECT_EQ(sorted_quantile_f64(sorted, c.q), c.expected) << c.q;
    EXPECT_EQ(select_quantile_f64(buffer, c.q), c.expected) << c.q;
  }
  // The position goes through q*100/100: 0.1 of four values lands on exactly 1.3.
  const std::vector<double> four{1, 2, 3, 4};
  EXPECT_EQ(bits(sorted_quantile_f64(four, 0.1)), bits(1.3));
  EXPECT_EQ(bits(sorted_quantile_f64({}, 0.5)), 0x7ff8000000000000ULL);
  std::vector<double> none;
  EXPECT_EQ(bits(select_quantile_f64(none, 0.5)), 0x7ff8000000000000ULL);
}

TEST(OrderStats, SignOfZeroFollowsTheStableOrder) {
  struct Case {
    std::vector<double> values;
    double q;
    bool negative;
  };
  const std::vector<Case> cases{
      {{0.0, -0.0}, 0.0, false},
      {{0.0, -0.0}, 1.0, true},
      {{-0.0, 0.0}, 0.0, true},
      {{-0.0, 0.0}, 1.0, false},
      {{1.0, 0.0, -0.0, -1.0, 2.0}, 0.5, true},
      {{1.0, -0.0, 0.0, -1.0, 2.0}, 0.5, false},
  };
  for (const Case& c : cases) {
    std::vector<double> sorted = c.values;
    sort_f64_ascending(sorted);
    std::vector<double> buffer = c.values;
    const double from_select = select_quantile_f64(buffer, c.q);
    EXPECT_EQ(from_select, 0.0);
    EXPECT_EQ(std::signbit(from_select), c.negative) << c.values.size() << " q " << c.q;
    EXPECT_EQ(bits(sorted_quantile_f64(sorted, c.q)), bits(from_select));
  }
  // 21 values take the stable sort and keep the input order of the zeros too.
  std::vector<double> many(19, 5.0);
  many.insert(many.begin(), {0.0, -0.0});
  EXPECT_FALSE(std::signbit(select_quantile_f64(many, 0.0)));
  EXPECT_TRUE(std::signbit(many[1]));
}

TEST(OrderStats, SelectionMatchesTheSortedKernelBitForBit) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  std::uniform_int_distribution<int> small(-3, 3);
  const std::vector<double> qs{0.0, 0.1, 0.25, 0.333, 0.5, 0.75, 0.9, 0.999, 1.0};
  for (const std::size_t n : {2u, 5u, 20u, 21u, 64u, 1001u}) {
    for (const bool ties : {false, true}) {
      std::vector<double> values(n);
      for (double& v : values) v = ties ? static_cast<double>(small(rng)) + 0.5 : real(rng);
      std::vector<double> sorted = values;
      sort_f64_ascending(sorted);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
      // One buffer serves every q in turn, as describe's quartiles do.
      std::vector<double> buffer = values;
      for (const double q : qs) {
        EXPECT_EQ(bits(select_quantile_f64(buffer, q)), bits(sorted_quantile_f64(sorted, q))) << n << " " << q;
      }
      std::sort(buffer.begin(), buffer.end());
      EXPECT_EQ(buffer, sorted);
    }
  }
}

TEST(OrderStats, InsertionAndStableSortsAgree) {
  // Below and above the 20-value switch: same ascending order, ties in input order.
  for (const std::size_t n : {20u, 21u}) {
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) values.push_back(i % 2 == 0 ? 0.0 : -0.0);
    values.push_back(-1.0);
    sort_f64_ascending(values);
    EXPECT_EQ(values.front(), -1.0);
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(std::signbit(values[i]), i % 2 == 0) << n << " " << i;
  }
}

TEST(Percentiles, CheckedListsAndRefusals) {
  struct Case {
    std::vector<double> input;
    std::vector<double> expected;
    std::string error;
  };
  const std::string interval = "describe: percentiles should all be in the interval [0, 1]";
  const std::string duplicates = "describe: percentiles cannot contain duplicates";
  const std::vector<Case> cases{
      {{0.1, 0.9}, {0.1, 0.5, 0.9}, ""},
      {{0.75, 0.25}, {0.25, 0.5, 0.75}, ""},
      {{0.5}, {0.5}, ""},
      {{}, {0.5}, ""},
      {{0.0, 1.0}, {0.0, 0.5, 1.0}, ""},
      {{0.5, 0.5}, {}, duplicates},
      {{0.0, -0.0}, {}, duplicates},
      {{0.5, 2.0, 0.5}, {}, interval},
      {{0.5, 0.5, 2.0}, {}, duplicates},
      {{-0.1}, {}, interval},
      {{1.5}, {}, interval},
      {{kNaN}, {}, interval},
      {{kInf}, {}, interval},
  };
  for (const Case& c : cases) {
    if (c.error.empty()) {
      EXPECT_EQ(check_percentiles(c.input), c.expected);
    } else {
      EXPECT_EQ(rejection_of([&] { check_percentiles(c.input); }), c.error);
    }
  }
}

TEST(Percentiles, Labels) {
  const std::vector<std::pair<double, std::string>> cases{
      {0.25, "25%"},  {0.5, "50%"},      {0.0, "0%"},       {1.0, "100%"},   {0.125, "12.5%"},
      {0.29, "29%"},  {0.999, "99.9%"},  {0.9999, "99.99%"}, {0.001, "0.1%"}, {0.0005, "0.05%"},
      {0.00001, "0%"}, {0.0125, "1.2%"}, {0.0135, "1.4%"},
  };
  for (const auto& [p, label] : cases) EXPECT_EQ(percentile_label(p), label) << p;
}

}  // namespace
}  // namespace qv::frame
