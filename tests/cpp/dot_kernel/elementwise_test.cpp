#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "kernel_test_support.h"
#include "types/error.h"

namespace elementwise_test {

using namespace qv::dot;
using qv::dot::testing::panic_text;
using qv::dot::testing::Path;
using qv::dot::testing::PathGuard;
using qv::dot::testing::PathTest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using IntoKernel = bool (*)(std::span<const double>, std::span<const double>, std::span<double>);

struct NamedKernel {
  const char* name;
  IntoKernel kernel;
  double (*op)(double, double);
};

const NamedKernel kKernels[] = {
    {"add_f64_into", add_f64_into, [](double x, double y) { return x + y; }},
    {"sub_f64_into", sub_f64_into, [](double x, double y) { return x - y; }},
    {"mul_f64_into", mul_f64_into, [](double x, double y) { return x * y; }},
    {"div_f64_into", div_f64_into, [](double x, double y) { return x / y; }},
};

// Operands that exercise every special value, with a different NaN payload per side.
std::vector<double> mixed_values(std::size_t n, std::uint32_t seed) {
  const double specials[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, std::bit_cast<double>(0x7FF8000000000123ULL),
                             5e-324, -2.5e-310, 1e308, -1e308, 3.0, 0.1};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = rng() % 3 == 0 ? specials[rng() % std::size(specials)] : dist(rng);
  return v;
}

}  // namespace

// The fixture stays out of the anonymous namespace: the test classes derive from it, and in a
// unity batch a base of internal linkage draws -Wsubobject-linkage.
class ElementwisePaths : public PathTest {};

// Every length from 0 to 19 covers double blocks, the odd block and each tail length.
TEST_P(ElementwisePaths, IntoKernelsMatchTheScalarOperationBitForBit) {
  for (const NamedKernel& k : kKernels) {
    for (std::size_t n = 0; n < 20; ++n) {
      const auto a = mixed_values(n, 7 + n), b = mixed_values(n, 99 + n);
      std::vector<double> out(n, 42.0);
      const bool any_nan = k.kernel(a, b, out);
      bool expect_nan = false;
      for (std::size_t i = 0; i < n; ++i) {
        const double r = k.op(a[i], b[i]);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(r)) << k.name << " n=" << n;
        expect_nan |= std::isnan(r);
      }
      EXPECT_EQ(any_nan, expect_nan) << k.name << " n=" << n;
    }
  }
}

TEST_P(ElementwisePaths, NanFlagCoversBlocksAndTail) {
  struct Case {
    std::vector<double> a, b;
    bool any_nan;
  };
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{1, 2, 3, 4, kNaN}, {1, 1, 1, 1, 1}, true},             // only NaN in the tail
      {{kNaN, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}, true},  // only NaN in a double block
      {{kInf, 1, 1, 1}, {-kInf, 1, 1, 1}, true},               // the operation makes the NaN
      {{1, -1, 1, 1}, {0, 0, 1, 1}, false},                     // +-inf is not NaN
  };
  for (const Case& c : cases) {
    std::vector<double> out(c.a.size());
    EXPECT_EQ(add_f64_into(c.a, c.b, out), c.any_nan);
  }
  std::vector<double> out(2);
  EXPECT_FALSE(div_f64_into(std::vector<double>{1.0, -1.0}, std::vector<double>{0.0, 0.0}, out));
  EXPECT_EQ(out, (std::vector<double>{kInf, -kInf}));
  EXPECT_TRUE(div_f64_into(std::vector<double>{0.0, kInf}, std::vector<double>{0.0, kInf}, out));
  EXPECT_TRUE(mul_f64_into(std::vector<double>{0.0, 1.0}, std::vector<double>{kInf, 1.0}, out));
}

TEST_P(ElementwisePaths, LengthMismatchPanicsBeforeWriting) {
  std::vector<double> a(3, 1.0), b(4, 1.0), out(3, 7.0), short_out(2, 7.0);
  for (const NamedKernel& k : kKernels) {
    const std::string name = k.name;
    EXPECT_EQ(panic_text([&] { k.kernel(a, b, out); }), name + ": a/b length mismatch (left: 3, right: 4)");
    EXPECT_EQ(panic_text([&] { k.kernel(a, std::span(b).first(3), short_out); }),
              name + ": out length mismatch (left: 3, right: 2)");
    EXPECT_EQ(out, std::vector<double>(3, 7.0));
    EXPECT_EQ(short_out, std::vector<double>(2, 7.0));
  }
}

TEST_P(ElementwisePaths, TruncWrapsToTheWidthOrRefuses) {
  const std::uint64_t all = ~std::uint64_t{0};
  struct Case {
    std::vector<double> in;
    std::uint64_t mask, sign;
    std::optional<std::vector<std::int64_t>> out;
  };
  const std::vector<Case> cases = {
      {{}, all, 0, std::vector<std::int64_t>{}},
      {{2.9, -2.9, -0.0, 0.5}, all, 0, std::vector<std::int64_t>{2, -2, 0, 0}},
      {{2251799813685247.0, -2251799813685247.0}, all, 0,
       std::vector<std::int64_t>{2251799813685247, -2251799813685247}},
      {{2251799813685248.0}, all, 0, std::nullopt},
      {{1e16}, all, 0, std::nullopt},
      {{kNaN}, all, 0, std::nullopt},
      {{-kInf}, all, 0, std::nullopt},
      {{200.7, 255.0, -129.0, 127.9, -128.0}, 0xFF, 0x80, std::vector<std::int64_t>{-56, -1, 127, 127, -128}},
      {{300.0, -1.0, 127.0}, 0xFF, 0x80, std::vector<std::int64_t>{44, -1, 127}},
      {{300.0, -1.0, 65535.5}, 0xFFFF, 0, std::vector<std::int64_t>{300, 65535, 65535}},
      {{-1.0, 4294967296.0}, 0xFFFFFFFF, 0, std::vector<std::int64_t>{4294967295, 0}},
      // a refused value inside a whole block, the rest fine
      {{1, 2, kNaN, 4, 5}, all, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trunc_f64_to_int_collect(c.in, c.mask, c.sign), c.out);
}

INSTANTIATE_TEST_SUITE_P(Elementwise, ElementwisePaths, ::testing::Values(Path::Avx2, Path::Portable),
                         [](const auto& info) { return info.param == Path::Avx2 ? "Avx2" : "Portable"; });

// The switch changes the body, never the bits: NaN payloads and signed zeros included.
TEST(ElementwiseAvx2VsPortable, SameBitsOnLargeInputs) {
  if (!cpu_has_avx2()) GTEST_SKIP() << "processor without AVX2";
  const std::size_t n = 10007;
  const auto a = mixed_values(n, 1), b = mixed_values(n, 2);
  for (const NamedKernel& k : kKernels) {
    std::vector<double> wide(n), portable(n);
    bool wide_nan, portable_nan;
    {
      PathGuard g(Path::Avx2);
      wide_nan = k.kernel(a, b, wide);
    }
    {
      PathGuard g(Path::Portable);
      portable_nan = k.kernel(a, b, portable);
    }
    EXPECT_EQ(wide_nan, portable_nan) << k.name;
    EXPECT_EQ(std::memcmp(wide.data(), portable.data(), n * sizeof(double)), 0) << k.name;
  }
  std::vector<double> in(n);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> dist(-2e15, 2e15);
  for (double& v : in) v = dist(rng);
  for (const auto& [mask, sign] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {~0ULL, 0}, {0xFF, 0x80}, {0xFFFF, 0}, {0xFFFFFFFF, 0x80000000}}) {
    std::optional<std::vector<std::int64_t>> wide, portable;
    {
      PathGuard g(Path::Avx2);
      wide = trunc_f64_to_int_collect(in, mask, sign);
    }
    {
      PathGuard g(Path::Portable);
      portable = trunc_f64_to_int_collect(in, mask, sign);
    }
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide, portable);
  }
}

}  // namespace elementwise_test
