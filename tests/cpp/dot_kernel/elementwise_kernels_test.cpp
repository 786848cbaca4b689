// The collect, arc, made-NaN, mixed int64 and comparison kernels on both bodies.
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

namespace elementwise_kernels_test {

using namespace qv::dot;
using qv::dot::testing::panic_text;
using qv::dot::testing::Path;
using qv::dot::testing::PathGuard;
using qv::dot::testing::PathTest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::vector<double> mixed_values(std::size_t n, std::uint32_t seed) {
  const double specials[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 5e-324, 1e308, -1e308, 3.0, 0.1};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = rng() % 3 == 0 ? specials[rng() % std::size(specials)] : dist(rng);
  return v;
}

// Small values, ties near 2^53 and the extremes, which the vector conversion must round
// exactly as a scalar cast does.
std::vector<std::int64_t> mixed_ints(std::size_t n, std::uint32_t seed) {
  const std::int64_t specials[] = {0, 1, -1, kMin, kMax, (std::int64_t{1} << 53) + 1, -(std::int64_t{1} << 53) - 3,
                                   (std::int64_t{1} << 62) + 513, 4294967295, -4294967296, 7};
  std::mt19937_64 rng(seed);
  std::vector<std::int64_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = rng() % 2 == 0 ? specials[rng() % std::size(specials)] : static_cast<std::int64_t>(rng());
  return v;
}

double apply(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    default: return a / b;
  }
}

bool compare(const std::string& op, double a, double b) {
  if (op == "eq") return a == b;
  if (op == "ne") return !(a == b);
  if (op == "lt") return a < b;
  if (op == "le") return a <= b;
  if (op == "gt") return a > b;
  return a >= b;
}

bool compare_i(const std::string& op, std::int64_t a, std::int64_t b) {
  if (op == "eq") return a == b;
  if (op == "ne") return a != b;
  if (op == "lt") return a < b;
  if (op == "le") return a <= b;
  if (op == "gt") return a > b;
  return a >= b;
}

struct ArithKernels {
  char op;
  const char* name;
  F64Collected (*collect)(std::span<const double>, std::span<const double>);
  F64MadeNanArc (*arc)(std::span<const double>, std::span<const double>);
  bool (*made_into)(std::span<const double>, std::span<const double>, std::span<double>);
  F64Collected (*mixed)(std::span<const double>, std::span<const std::int64_t>, bool);
};

const ArithKernels kArith[] = {
    {'+', "add", add_f64_collect, add_f64_made_nan_arc, add_f64_made_nan_into, add_f64_i64_collect},
    {'-', "sub", sub_f64_collect, sub_f64_made_nan_arc, sub_f64_made_nan_into, sub_f64_i64_collect},
    {'*', "mul", mul_f64_collect, mul_f64_made_nan_arc, mul_f64_made_nan_into, mul_f64_i64_collect},
    {'/', "div", div_f64_collect, div_f64_made_nan_arc, div_f64_made_nan_into, div_f64_i64_collect},
};

struct CompareKernels {
  std::string op;
  ArcBuf<std::uint8_t> (*pairs_arc)(std::span<const double>, std::span<const double>);
  ArcBuf<std::uint8_t> (*scalar_arc)(std::span<const double>, double);
  void (*scalar_into)(std::span<const double>, double, std::span<std::uint8_t>);
  void (*i64_into)(std::span<const std::int64_t>, std::int64_t, std::span<std::uint8_t>);
  std::vector<std::uint8_t> (*f64_i64)(std::span<const double>, std::span<const std::int64_t>);
};

const CompareKernels kCompare[] = {
    {"eq", eq_f64_pairs_arc, eq_f64_scalar_arc, eq_f64_scalar_into, eq_i64_scalar_into, eq_f64_i64_collect},
    {"ne", ne_f64_pairs_arc, ne_f64_scalar_arc, ne_f64_scalar_into, ne_i64_scalar_into, ne_f64_i64_collect},
    {"lt", lt_f64_pairs_arc, lt_f64_scalar_arc, lt_f64_scalar_into, lt_i64_scalar_into, lt_f64_i64_collect},
    {"le", le_f64_pairs_arc, le_f64_scalar_arc, le_f64_scalar_into, le_i64_scalar_into, le_f64_i64_collect},
    {"gt", gt_f64_pairs_arc, gt_f64_scalar_arc, gt_f64_scalar_into, gt_i64_scalar_into, gt_f64_i64_collect},
    {"ge", ge_f64_pairs_arc, ge_f64_scalar_arc, ge_f64_scalar_into, ge_i64_scalar_into, ge_f64_i64_collect},
};

// Lengths 0 to 40 cover the 16-, 8- and 4-lane blocks, the masked tail and single positions.
constexpr std::size_t kMaxLen = 41;

}  // namespace

// The fixture stays out of the anonymous namespace: the test classes derive from it, and in a
// unity batch a base of internal linkage draws -Wsubobject-linkage.
class KernelPaths : public PathTest {};

TEST_P(KernelPaths, ArithmeticShapesMatchTheScalarOperation) {
  for (const ArithKernels& k : kArith) {
    for (std::size_t n = 0; n < kMaxLen; ++n) {
      const auto a = mixed_values(n, 11 + n), b = mixed_values(n, 300 + n);
      const auto ints = mixed_ints(n, 77 + n);
      const F64Collected c = k.collect(a, b);
      const F64MadeNanArc arc = k.arc(a, b);
      std::vector<double> into(n, 42.0);
      const bool made = k.made_into(a, b, into);
      const F64Collected left = k.mixed(a, ints, false), right = k.mixed(a, ints, true);
      ASSERT_EQ(c.values.size(), n);
      ASSERT_EQ(arc.values->size(), n);
      EXPECT_EQ(arc.values.use_count(), 1);
      bool any_nan = false, expect_made = false, nan_left = false, nan_right = false;
      for (std::size_t i = 0; i < n; ++i) {
        const double r = apply(k.op, a[i], b[i]);
        const double conv = static_cast<double>(ints[i]);
        const double rl = apply(k.op, a[i], conv), rr = apply(k.op, conv, a[i]);
        EXPECT_EQ(bits(c.values[i]), bits(r)) << k.name << " n=" << n << " i=" << i;
        EXPECT_EQ(bits((*arc.values)[i]), bits(r)) << k.name;
        EXPECT_EQ(bits(into[i]), bits(r)) << k.name;
        EXPECT_EQ(bits(left.values[i]), bits(rl)) << k.name << " i=" << i;
        EXPECT_EQ(bits(right.values[i]), bits(rr)) << k.name << " i=" << i;
        any_nan |= std::isnan(r);
        expect_made |= std::isnan(r) && !std::isnan(a[i]) && !std::isnan(b[i]);
        nan_left |= std::isnan(rl);
        nan_right |= std::isnan(rr);
      }
      EXPECT_EQ(c.any_nan, any_nan) << k.name << " n=" << n;
      EXPECT_EQ(arc.made_nan, expect_made) << k.name << " n=" << n;
      EXPECT_EQ(made, expect_made) << k.name << " n=" << n;
      EXPECT_EQ(left.any_nan, nan_left) << k.name << " n=" << n;
      EXPECT_EQ(right.any_nan, nan_right) << k.name << " n=" << n;
    }
  }
}

TEST_P(KernelPaths, MadeNanCountsOnlyNansTheOperationCreated) {
  struct Case {
    std::vector<double> a, b;
    bool made;
  };
  const std::vector<Case> add_cases = {
      {{}, {}, false},
      {{kNaN}, {1.0}, false},                          // an operand NaN is carried, not made
      {{kInf}, {-kInf}, true},                         // inf + -inf
      {{1, 2, 3, 4, kInf}, {1, 1, 1, 1, -kInf}, true},  // made in the masked tail
      {{1, 2, 3, 4, 5, 6, 7, 8, kInf}, {0, 0, 0, 0, 0, 0, 0, 0, -kInf}, true},
      {{kNaN, kNaN, kNaN, kNaN, kNaN}, {1, 1, 1, 1, 1}, false},
  };
  for (const Case& c : add_cases) {
    std::vector<double> out(c.a.size());
    EXPECT_EQ(add_f64_made_nan_into(c.a, c.b, out), c.made);
    EXPECT_EQ(add_f64_made_nan_arc(c.a, c.b).made_nan, c.made);
  }
  std::vector<double> out(1);
  EXPECT_TRUE(sub_f64_made_nan_into(std::vector{kInf}, std::vector{kInf}, out));
  EXPECT_TRUE(mul_f64_made_nan_into(std::vector{0.0}, std::vector{kInf}, out));
  EXPECT_TRUE(div_f64_made_nan_into(std::vector{0.0}, std::vector{0.0}, out));
  EXPECT_TRUE(div_f64_made_nan_into(std::vector{kInf}, std::vector{-kInf}, out));
  EXPECT_FALSE(div_f64_made_nan_into(std::vector{-1.0}, std::vector{0.0}, out));
  EXPECT_EQ(out[0], -kInf);
  // A tail of three writes only its own lanes.
  std::vector<double> tail(8, 9.0);
  add_f64_made_nan_into(std::vector<double>{1, 2, 3, 4, 5, 6, 7}, std::vector<double>(7, 1.0),
                        std::span(tail).first(7));
  EXPECT_EQ(tail, (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9.0}));
}

TEST_P(KernelPaths, IntegerKernelsWrapAndConvertExactly) {
  const std::int64_t two62 = std::int64_t{1} << 62;
  EXPECT_EQ(mul_i64_collect(std::vector<std::int64_t>{two62, kMax, -3, kMin, 5},
                            std::vector<std::int64_t>{4, 2, 7, -1, -5}),
            (std::vector<std::int64_t>{0, -2, -21, kMin, -25}));
  for (std::size_t n = 0; n < kMaxLen; ++n) {
    const auto a = mixed_ints(n, 5 + n), b = mixed_ints(n, 500 + n);
    const auto p = mul_i64_collect(a, b);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(p[i], static_cast<std::int64_t>(static_cast<std::uint64_t>(a[i]) * static_cast<std::uint64_t>(b[i])));
  }

  const F64Collected d = div_i64_i64_collect(std::vector<std::int64_t>{1, -1, 0, 7}, std::vector<std::int64_t>{0, 0, 0, 2});
  EXPECT_EQ(d.values[0], kInf);
  EXPECT_EQ(d.values[1], -kInf);
  EXPECT_TRUE(std::isnan(d.values[2]));
  EXPECT_EQ(d.values[3], 3.5);
  EXPECT_TRUE(d.any_nan);
  EXPECT_FALSE(div_i64_i64_collect(std::vector<std::int64_t>{1}, std::vector<std::int64_t>{0}).any_nan);

  // The integer operand sits left or right of the float one.
  EXPECT_EQ(sub_f64_i64_collect(std::vector{1.5}, std::vector<std::int64_t>{4}, false).values, std::vector{-2.5});
  EXPECT_EQ(sub_f64_i64_collect(std::vector{1.5}, std::vector<std::int64_t>{4}, true).values, std::vector{2.5});
  EXPECT_EQ(div_f64_i64_collect(std::vector{1.0}, std::vector<std::int64_t>{4}, true).values, std::vector{4.0});
}

TEST_P(KernelPaths, ComparisonsFollowTheFloatRules) {
  for (const CompareKernels& k : kCompare) {
    for (std::size_t n = 0; n < kMaxLen; ++n) {
      auto a = mixed_values(n, 3 + n), b = mixed_values(n, 900 + n);
      // Equal pairs and signed zeros so eq, le and ge see true lanes.
      for (std::size_t i = 0; i < n; i += 3) b[i] = a[i] == 0.0 ? -a[i] : a[i];
      const double x = n > 2 ? a[2] : 0.0;
      const auto ints = mixed_ints(n, 40 + n);
      const std::int64_t xi = n > 1 ? ints[1] : 0;
      const auto pairs = k.pairs_arc(a, b);
      const auto scalar = k.scalar_arc(a, x);
      std::vector<std::uint8_t> into(n, 9), into_i(n, 9);
      k.scalar_into(a, x, into);
      k.i64_into(ints, xi, into_i);
      const auto mixed = k.f64_i64(a, ints);
      EXPECT_EQ(pairs.use_count(), 1);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ((*pairs)[i], compare(k.op, a[i], b[i])) << k.op << " i=" << i;
        EXPECT_EQ((*scalar)[i], compare(k.op, a[i], x)) << k.op;
        EXPECT_EQ(into[i], compare(k.op, a[i], x)) << k.op;
        EXPECT_EQ(into_i[i], compare_i(k.op, ints[i], xi)) << k.op << " i=" << i;
        EXPECT_EQ(mixed[i], compare(k.op, a[i], static_cast<double>(ints[i]))) << k.op << " i=" << i;
      }
    }
  }
  // NaN: every ordering false, ne true; -0.0 equals 0.0; 2^53 + 1 rounds to 2^53.
  const std::vector<double> probe = {kNaN, -0.0, 9007199254740992.0};
  EXPECT_EQ(*eq_f64_scalar_arc(probe, kNaN), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(*ne_f64_scalar_arc(probe, kNaN), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(*eq_f64_scalar_arc(probe, 0.0), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(*le_f64_pairs_arc(probe, std::vector<double>{1.0, 0.0, kNaN}), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(eq_f64_i64_collect(probe, std::vector<std::int64_t>{0, 0, 9007199254740993}),
            (std::vector<std::uint8_t>{0, 1, 1}));
  std::vector<std::uint8_t> out(3);
  lt_i64_scalar_into(std::vector<std::int64_t>{kMin, 0, kMax}, 0, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0, 0}));
}

TEST_P(KernelPaths, EmptyInputsGiveEmptyResults) {
  const std::vector<double> none;
  const std::vector<std::int64_t> no_ints;
  const F64Collected c = add_f64_collect(none, none);
  EXPECT_TRUE(c.values.empty());
  EXPECT_FALSE(c.any_nan);
  const F64MadeNanArc arc = div_f64_made_nan_arc(none, none);
  EXPECT_TRUE(arc.values->empty());
  EXPECT_EQ(arc.values.use_count(), 1);
  EXPECT_FALSE(arc.made_nan);
  EXPECT_TRUE(eq_f64_scalar_arc(none, 1.0)->empty());
  EXPECT_TRUE(mul_i64_collect(no_ints, no_ints).empty());
  EXPECT_TRUE(ge_f64_i64_collect(none, no_ints).empty());
}

TEST_P(KernelPaths, LengthChecksNameTheKernel) {
  const std::vector<double> a(3, 1.0), b(4, 1.0);
  const std::vector<std::int64_t> i3(3, 1), i4(4, 1);
  std::vector<double> out(3, 5.0), short_out(2, 5.0);
  std::vector<std::uint8_t> flags(2, 5);
  EXPECT_EQ(panic_text([&] { add_f64_collect(a, b); }), "add_f64_collect: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { div_f64_made_nan_arc(a, b); }),
            "div_f64_made_nan_arc: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { mul_f64_made_nan_into(a, b, out); }),
            "mul_f64_made_nan_into: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { sub_f64_made_nan_into(a, std::span(b).first(3), short_out); }),
            "sub_f64_made_nan_into: out length mismatch (left: 3, right: 2)");
  EXPECT_EQ(panic_text([&] { mul_i64_collect(i3, i4); }), "mul_i64_collect: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { add_f64_i64_collect(a, i4, false); }),
            "add_f64_i64_collect: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { div_i64_i64_collect(i4, i3); }),
            "div_i64_i64_collect: a/b length mismatch (left: 4, right: 3)");
  EXPECT_EQ(panic_text([&] { ne_f64_pairs_arc(a, b); }), "ne_f64_pairs_arc: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { gt_f64_i64_collect(a, i4); }),
            "gt_f64_i64_collect: a/b length mismatch (left: 3, right: 4)");
  EXPECT_EQ(panic_text([&] { eq_f64_scalar_into(a, 1.0, flags); }),
            "eq_f64_scalar_into: out length mismatch (left: 3, right: 2)");
  EXPECT_EQ(panic_text([&] { le_i64_scalar_into(i3, 1, flags); }),
            "le_i64_scalar_into: out length mismatch (left: 3, right: 2)");
  EXPECT_EQ(out, std::vector<double>(3, 5.0));
  EXPECT_EQ(flags, std::vector<std::uint8_t>(2, 5));
}

INSTANTIATE_TEST_SUITE_P(Elementwise, KernelPaths, ::testing::Values(Path::Avx2, Path::Portable),
                         [](const auto& info) { return info.param == Path::Avx2 ? "Avx2" : "Portable"; });

// Long inputs through both bodies give the same bits and flags.
TEST(ElementwiseKernelsAvx2VsPortable, SameBitsOnLargeInputs) {
  if (!cpu_has_avx2()) GTEST_SKIP() << "processor without AVX2";
  const std::size_t n = 10007;
  const auto a = mixed_values(n, 1), b = mixed_values(n, 2);
  const auto ints = mixed_ints(n, 3);
  auto both = [](const auto& run) {
    std::optional<decltype(run())> wide, portable;
    {
      PathGuard g(Path::Avx2);
      wide.emplace(run());
    }
    {
      PathGuard g(Path::Portable);
      portable.emplace(run());
    }
    return std::make_pair(std::move(*wide), std::move(*portable));
  };
  for (const ArithKernels& k : kArith) {
    const auto [w, p] = both([&] { return k.collect(a, b); });
    EXPECT_EQ(w.any_nan, p.any_nan);
    EXPECT_EQ(std::memcmp(w.values.data(), p.values.data(), n * sizeof(double)), 0) << k.name;
    const auto [wm, pm] = both([&] { return k.mixed(a, ints, true); });
    EXPECT_EQ(std::memcmp(wm.values.data(), pm.values.data(), n * sizeof(double)), 0) << k.name;
  }
  for (const CompareKernels& k : kCompare) {
    const auto [w, p] = both([&] { return k.f64_i64(a, ints); });
    EXPECT_EQ(w, p) << k.op;
  }
  const auto [wi, pi] = both([&] { return mul_i64_collect(ints, ints); });
  EXPECT_EQ(wi, pi);
}

}  // namespace elementwise_kernels_test
