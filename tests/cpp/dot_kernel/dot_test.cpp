#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/dot.h"
#include "kernel_test_support.h"
#include "types/error.h"

namespace dot_test {

using namespace qv::dot;
using qv::dot::testing::panic_text;
using qv::dot::testing::PortableGuard;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A matrix whose values span many magnitudes and signs (negative zeros included), so
// any change in the order of additions shows in the bits.
std::vector<std::vector<double>> spread_matrix(std::uint64_t cols, std::uint64_t len, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<std::vector<double>> m(cols, std::vector<double>(len));
  for (auto& col : m) {
    for (double& v : col) {
      const double u = unit(gen);
      v = u > 0.97 ? -0.0 : std::ldexp(u, exponent(gen));
    }
  }
  return m;
}

std::vector<std::span<const double>> spans_of(const std::vector<std::vector<double>>& m) {
  return std::vector<std::span<const double>>(m.begin(), m.end());
}

// The contract written out plainly: +0.0, then k in order, one rounding per operation.
std::vector<double> naive_dot(const std::vector<std::vector<double>>& left, const std::vector<double>& w,
                              std::uint64_t rows, std::uint64_t terms) {
  std::vector<double> out(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    double acc = 0.0;
    for (std::uint64_t k = 0; k < terms; ++k) acc = acc + w[k] * left[k][i];
    out[i] = acc;
  }
  return out;
}

::testing::AssertionResult same_bits(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "length " << got.size() << " != " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(want[i]))
      return ::testing::AssertionFailure() << "row " << i << ": " << got[i] << " != " << want[i];
  }
  return ::testing::AssertionSuccess();
}

struct Shape {
  std::uint64_t rows;
  std::uint64_t k;
  std::uint64_t r;
};

// Tails only (rows < 8), exact blocks, blocks plus tails; 6 vectors as one group,
// 7 and 13 as a full group plus a partial one.
const Shape kShapes[] = {
    {0, 3, 2},  {1, 1, 1},  {5, 4, 7},   {7, 9, 6},   {8, 1, 1},    {8, 5, 6},
    {9, 3, 7},  {16, 2, 1}, {37, 17, 5}, {64, 40, 13}, {203, 31, 12}, {1000, 3, 2},
};

TEST(DotKernel, EveryRouteMatchesTheNaiveLoopBitForBit) {
  std::uint64_t seed = 1;
  for (const Shape& s : kShapes) {
    // Slices one row longer than used: the kernels must read only `rows` of them.
    const auto left = spread_matrix(s.k, s.rows + 1, seed++);
    const auto weights = spread_matrix(s.r, s.k, seed++);
    const auto ls = spans_of(left);
    const auto ws = spans_of(weights);
    for (bool portable : {false, true}) {
      PortableGuard guard(portable);
      SCOPED_TRACE(::testing::Message() << "rows=" << s.rows << " K=" << s.k << " r=" << s.r
                                        << (portable ? " portable" : " default"));
      const auto packed = dot_pack_panels(ls, s.rows);
      EXPECT_EQ(packed.size(), dot_packed_len(s.k, s.rows));
      const auto blocked = dot_f64_kernel(packed, ls, ws, s.rows);
      const auto repacked = dot_pack_and_multiply(ls, ws, s.rows);
      // A buffer of the wrong length counts as absent: packed again, same result.
      const std::vector<double> wrong(packed.size() + 8, 1e300);
      const auto from_wrong = dot_f64_kernel(wrong, ls, ws, s.rows);
      ASSERT_EQ(blocked.size(), s.r);
      for (std::uint64_t c = 0; c < s.r; ++c) {
        const auto want = naive_dot(left, weights[c], s.rows, s.k);
        EXPECT_TRUE(same_bits(blocked[c], want)) << "blocked c=" << c;
        EXPECT_TRUE(same_bits(repacked[c], want)) << "pack and multiply c=" << c;
        EXPECT_TRUE(same_bits(from_wrong[c], want)) << "wrong-length panels c=" << c;
        EXPECT_TRUE(same_bits(dot_matrix_vector_wide(ls, ws[c], s.rows), want)) << "matrix-vector c=" << c;
      }
    }
  }
}

// The gate the callers ask is the one the kernel follows: AVX2 alone (the wide path uses
// no fused multiply-add), and off whenever the portable path is forced.
TEST(DotKernel, WideGateIsAvx2Alone) {
  EXPECT_EQ(dot_wide_enabled(), cpu_has_avx2());
  PortableGuard portable;
  EXPECT_FALSE(dot_wide_enabled());
}

TEST(DotKernel, PackedPanelLayout) {
  // Two slices of 19 rows: blocks 0 and 1 are packed, rows 16..18 are not.
  std::vector<std::vector<double>> left(2, std::vector<double>(19));
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 19; ++i) left[k][i] = 100 * k + i;
  const auto packed = dot_pack_panels(spans_of(left), 19);
  ASSERT_EQ(packed.size(), 2u * 2u * 8u);
  for (int b = 0; b < 2; ++b)
    for (int k = 0; k < 2; ++k)
      for (int l = 0; l < 8; ++l) EXPECT_EQ(packed[(b * 2 + k) * 8 + l], 100 * k + 8 * b + l);
}

TEST(DotKernel, EdgeValues) {
  for (bool portable : {false, true}) {
    PortableGuard guard(portable);
    // K = 0: all-zero results of `rows` values.
    const auto none = dot_pack_and_multiply({}, std::vector<std::span<const double>>(3), 10);
    ASSERT_EQ(none.size(), 3u);
    for (const auto& v : none) EXPECT_TRUE(same_bits(v, std::vector<double>(10, 0.0)));

    // The sum starts at +0.0: a single product of -0.0 gives +0.0, on blocks and tails.
    std::vector<std::vector<double>> neg_zero(1, std::vector<double>(11, -0.0));
    const std::vector<double> one{1.0};
    const std::vector<std::span<const double>> w1{one};
    EXPECT_TRUE(same_bits(dot_pack_and_multiply(spans_of(neg_zero), w1, 11)[0], std::vector<double>(11, 0.0)));
    EXPECT_TRUE(same_bits(dot_matrix_vector_wide(spans_of(neg_zero), one, 11), std::vector<double>(11, 0.0)));

    // +inf meeting 0.0 is NaN; other rows keep IEEE infinities.
    std::vector<std::vector<double>> left{{0.0, 1.0, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
    const std::vector<double> inf{kInf};
    const auto got = dot_pack_and_multiply(spans_of(left), std::vector<std::span<const double>>{inf}, 9);
    EXPECT_TRUE(std::isnan(got[0][0]));
    EXPECT_EQ(got[0][1], kInf);
    EXPECT_EQ(got[0][2], -kInf);
    EXPECT_TRUE(std::isnan(got[0][8]));  // a tail row
  }
}

TEST(DotKernel, MatrixVectorUsesTheShorterOfKAndWeights) {
  const auto left = spread_matrix(4, 21, 7);
  const auto ls = spans_of(left);
  const std::vector<double> two{0.5, -3.0};
  EXPECT_TRUE(same_bits(dot_matrix_vector_wide(ls, two, 21), naive_dot(left, two, 21, 2)));
  const std::vector<double> six{1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(same_bits(dot_matrix_vector_wide(ls, six, 21), naive_dot(left, six, 21, 4)));
  // A slice that takes no part may be short.
  std::vector<std::span<const double>> with_short = ls;
  with_short[3] = with_short[3].first(2);
  EXPECT_TRUE(same_bits(dot_matrix_vector_wide(with_short, two, 21), naive_dot(left, two, 21, 2)));
}

TEST(DotKernel, ShapeMismatchesPanic) {
  const auto left = spread_matrix(3, 16, 3);
  const auto ls = spans_of(left);
  const std::vector<double> w3{1, 2, 3}, w2{1, 2};
  const std::vector<std::span<const double>> ok{w3}, short_w{w3, w2};
  EXPECT_EQ(panic_text([&] { dot_pack_and_multiply(ls, short_w, 16); }),
            "dot: weight vector 1 holds 2 entries, expected at least 3");
  EXPECT_EQ(panic_text([&] { dot_f64_kernel({}, ls, ok, 17); }),
            "dot: left slice 0 holds 16 rows, expected at least 17");
  EXPECT_EQ(panic_text([&] { dot_pack_panels(ls, 24); }), "dot: left slice 0 holds 16 rows, expected at least 24");
  EXPECT_EQ(panic_text([&] { dot_matrix_vector_wide(ls, w3, 20); }),
            "dot: left slice 0 holds 16 rows, expected at least 20");
  // Packing needs only the full blocks; the kernel also checks the tail rows it reads.
  EXPECT_EQ(dot_pack_panels(ls, 23).size(), 2u * 3u * 8u);
  EXPECT_EQ(panic_text([&] { dot_f64_kernel(dot_pack_panels(ls, 23), ls, ok, 23); }),
            "dot: left slice 0 holds 16 rows, expected at least 23");
}

}  // namespace

}  // namespace dot_test
