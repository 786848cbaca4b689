#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "column_test_support.h"
#include "columnar/arith/f64_binary.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/cpu_features.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::PortableGuard;
using qv::columnar::testing::same_bits;
using qv::columnar::testing::starts_with;
using qv::columnar::testing::ThreadStartGuard;
using qv::columnar::testing::WorkerCountGuard;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::kAllOps;

std::vector<double> operand(std::size_t n, std::uint32_t seed) {
  const double specials[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 0.1, 3.0, -8.0, 1e300, 0.5};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-100, 100);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = rng() % 5 == 0 ? specials[rng() % std::size(specials)] : dist(rng);
  return v;
}

}  // namespace

TEST(F64Binary, ElementRulesAndFlags) {
  struct Case {
    ArithOp op;
    double a, b, want;
    bool input_nan, output_nan;
  };
  const Case cases[] = {
      {ArithOp::mod, -5, 3, 1, false, false},
      {ArithOp::mod, 6, -3, -0.0, false, false},
      {ArithOp::mod, 1, 0, kNaN, false, true},
      {ArithOp::mod, 1e300, 3, 0.0, false, false},
      {ArithOp::floordiv, 1, 0.1, 9, false, false},
      {ArithOp::floordiv, -0.0, 5, -0.0, false, false},
      {ArithOp::floordiv, -1, 0, -kInf, false, false},
      {ArithOp::floordiv, 0, 0, kNaN, false, true},
      {ArithOp::pow, kNaN, 0, 1, true, false},   // pow hides the operand NaN
      {ArithOp::pow, 1, kNaN, 1, true, false},
      {ArithOp::pow, -8, 1.0 / 3, kNaN, false, true},
      {ArithOp::add, kInf, -kInf, kNaN, false, true},
      {ArithOp::add, kNaN, 1, kNaN, true, true},
      {ArithOp::div, 1, 0, kInf, false, false},
  };
  for (bool portable : {false, true}) {
    if (!portable && !qv::dot::cpu_has_avx2()) continue;
    qv::dot::test_hooks::force_portable(portable);
    for (const Case& c : cases) {
      const F64ArithResult r = f64_binary_arith(c.op, std::vector{c.a}, std::vector{c.b});
      ASSERT_EQ(r.values.size(), 1u);
      if (std::isnan(c.want)) {
        EXPECT_TRUE(std::isnan(r.values[0]));
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.values[0]), std::bit_cast<std::uint64_t>(c.want))
            << static_cast<int>(c.op) << " " << c.a << " " << c.b;
      }
      EXPECT_EQ(r.input_has_nan, c.input_nan) << static_cast<int>(c.op) << " " << c.a << " " << c.b;
      EXPECT_EQ(r.output_has_nan, c.output_nan) << static_cast<int>(c.op) << " " << c.a << " " << c.b;
    }
  }
  qv::dot::test_hooks::force_portable(false);
  const F64ArithResult empty = f64_binary_arith(ArithOp::add, {}, {});
  EXPECT_TRUE(empty.values.empty());
  EXPECT_FALSE(empty.input_has_nan || empty.output_has_nan);
  EXPECT_TRUE(starts_with(panic_text([] { f64_binary_arith(ArithOp::mod, std::vector{1.0}, std::vector<double>{}); }),
                          "f64_binary_arith: a/b length mismatch"));
}

// Serial, parallel and portable runs of every operator give the same bits and flags.
TEST(F64Binary, EveryPathGivesTheSameBits) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  const std::size_t n = (std::size_t{1} << 20) + 13;
  const auto a = operand(n, 1), b = operand(n, 2);
  for (ArithOp op : kAllOps) {
    F64ArithResult serial, parallel, portable;
    {
      WorkerCountGuard one(1);
      serial = f64_binary_arith(op, a, b);
    }
    {
      qv::columnar::testing::ParallelGuard eight(8);
      parallel = f64_binary_arith(op, a, b);
      PortableGuard p;
      portable = f64_binary_arith(op, a, b);
    }
    EXPECT_TRUE(same_bits(serial.values, parallel.values)) << static_cast<int>(op);
    EXPECT_TRUE(same_bits(serial.values, portable.values)) << static_cast<int>(op);
    EXPECT_EQ(serial.input_has_nan, parallel.input_has_nan);
    EXPECT_EQ(serial.output_has_nan, parallel.output_has_nan);
    EXPECT_EQ(serial.output_has_nan, portable.output_has_nan);
    EXPECT_TRUE(serial.input_has_nan);
  }
  // Flags found by one chunk only still reach the result.
  std::vector<double> x(n, 1.0), y(n, 2.0);
  x[n - 1] = kInf;
  y[n - 1] = -kInf;
  WorkerCountGuard eight(8);
  const F64ArithResult r = f64_binary_arith(ArithOp::add, x, y);
  EXPECT_TRUE(r.output_has_nan);
  EXPECT_FALSE(r.input_has_nan);
}

// The gates, seen through how many threads a run tries to start.
TEST(F64Binary, ParallelGatesAndWorkerCap) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  WorkerCountGuard sixteen(16);
  const std::vector<double> big(std::size_t{1} << 20, 1.0), below(big.begin() + 1, big.end());
  const std::vector<double> mid(200000, 2.0);
  {
    ThreadStartGuard none(0);
    EXPECT_EQ(panic_text([&] { f64_binary_arith(ArithOp::add, below, below); }), "");  // serial
    EXPECT_EQ(panic_text([&] { f64_binary_arith(ArithOp::add, mid, mid); }), "");
    EXPECT_TRUE(starts_with(panic_text([&] { f64_binary_arith(ArithOp::mod, mid, mid); }), "failed to spawn thread"));
  }
  {
    ThreadStartGuard seven(7);  // eight chunks of 131072: the eighth start fails
    EXPECT_TRUE(starts_with(panic_text([&] { f64_binary_arith(ArithOp::add, big, big); }), "failed to spawn thread"));
  }
  {
    ThreadStartGuard eight(8);  // never more than eight, whatever the processor count
    const F64ArithResult r = f64_binary_arith(ArithOp::add, big, big);
    EXPECT_EQ(r.values, std::vector<double>(big.size(), 2.0));
  }
}
