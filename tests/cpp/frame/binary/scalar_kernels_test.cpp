#include "frame/binary/scalar_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "columnar/storage/test_hooks.h"
#include "columnar/storage/validity.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::kInf;
using testing::kNaN;

struct KernelWorkers {
  explicit KernelWorkers(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~KernelWorkers() { columnar::test_hooks::set_worker_count(0); }
};

std::vector<std::uint64_t> pieces_of(std::uint64_t n, const ScalarKernelSplit& s) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t start = 0; start < n; start += s.chunk) out.push_back(std::min(s.chunk, n - start));
  return out;
}

TEST(ScalarKernelSplit, WorkedSplits) {
  struct Case {
    std::uint64_t n, w, k, chunk;
    std::vector<std::uint64_t> pieces;
  };
  const std::vector<Case> cases{
      {199999, 8, 0, 0, {}},
      {200000, 2, 2, 100000, {100000, 100000}},
      {200000, 3, 3, 66667, {66667, 66667, 66666}},
      {200001, 8, 8, 25001, {25001, 25001, 25001, 25001, 25001, 25001, 25001, 24994}},
      {1000000, 16, 8, 125000, std::vector<std::uint64_t>(8, 125000)},
      {1000000, 1, 0, 0, {}},
      {0, 8, 0, 0, {}},
  };
  for (const auto& c : cases) {
    const ScalarKernelSplit s = scalar_kernel_split(c.n, c.w);
    EXPECT_EQ(s.pieces, c.k) << c.n << " " << c.w;
    EXPECT_EQ(s.parallel(), c.k != 0);
    if (!s.parallel()) continue;
    EXPECT_EQ(s.chunk, c.chunk);
    EXPECT_EQ(pieces_of(c.n, s), c.pieces);
  }
}

TEST(ScalarKernelSplit, ThreadsStartOnlyFromTheThresholdAndTwoWorkers) {
  const auto starts = [](std::uint64_t n, std::uint64_t workers) {
    KernelWorkers guard(workers);
    const std::vector<double> v(n, 1.5);
    const std::uint64_t before = columnar::test_hooks::thread_starts();
    const std::vector<double> r = scalar_op_kernel(ScalarKernelOp::mod, v, 2.0);
    EXPECT_EQ(r.size(), n);
    return columnar::test_hooks::thread_starts() - before;
  };
  EXPECT_EQ(starts(0, 8), 0u);
  EXPECT_EQ(starts(199999, 8), 0u);
  EXPECT_EQ(starts(200000, 2), 2u);
  EXPECT_EQ(starts(200001, 8), 8u);
  EXPECT_EQ(starts(1000000, 1), 0u);  // serial mode
}

// Every operation over values that hit the special cases, on both value types.
TEST(ScalarKernel, SerialAndSplitRunsAreBitIdentical) {
  std::vector<double> f(200003);
  std::vector<std::int64_t> i(200003);
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 2.5, -7.0, kInf, -kInf, kNaN, 1e300, 4.9e-324};
  for (std::size_t k = 0; k < f.size(); ++k) {
    f[k] = k % 13 < 11 ? specials[k % 13] : (static_cast<double>(k) - 100000.0) / 7.0;
    i[k] = static_cast<std::int64_t>(k * 2654435761u % 2000001) - 1000000;
  }
  const ScalarKernelOp ops[] = {ScalarKernelOp::add,      ScalarKernelOp::sub,      ScalarKernelOp::mul,
                                ScalarKernelOp::truediv,  ScalarKernelOp::floordiv, ScalarKernelOp::mod,
                                ScalarKernelOp::pow,      ScalarKernelOp::rsub,     ScalarKernelOp::rtruediv,
                                ScalarKernelOp::rfloordiv, ScalarKernelOp::rmod,    ScalarKernelOp::rpow};
  const auto bits = [](const std::vector<double>& v) {
    std::vector<std::uint64_t> out(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) out[k] = std::bit_cast<std::uint64_t>(v[k]);
    return out;
  };
  for (ScalarKernelOp op : ops) {
    for (double s : {-0.5, 2.0, 0.5, -1.0, 0.0}) {
      std::vector<double> serial_f, serial_i;
      {
        KernelWorkers one(1);
        serial_f = scalar_op_kernel(op, f, s);
        serial_i = scalar_op_kernel(op, i, s);
      }
      for (std::uint64_t w : {3u, 8u}) {
        KernelWorkers guard(w);
        EXPECT_EQ(bits(scalar_op_kernel(op, f, s)), bits(serial_f)) << static_cast<int>(op) << " " << s << " " << w;
        EXPECT_EQ(bits(scalar_op_kernel(op, i, s)), bits(serial_i)) << static_cast<int>(op) << " " << s << " " << w;
      }
      EXPECT_EQ(bits(scalar_op_serial(op, f, s)), bits(serial_f));
    }
  }
}

TEST(ScalarKernel, ElementFormulas) {
  struct Case {
    ScalarKernelOp op;
    double v, s, expected;
  };
  using O = ScalarKernelOp;
  const std::vector<Case> cases{
      {O::truediv, 1, 0, kInf},     {O::truediv, -1, 0, -kInf},   {O::truediv, 0, 0, kNaN},
      {O::floordiv, 7, 2, 3},       {O::floordiv, -7, 2, -4},     {O::floordiv, 1, 0, kInf},
      {O::mod, 7, 3, 1},            {O::mod, -7, 3, 2},           {O::mod, 7, -3, -2},
      {O::mod, 5, 0, kNaN},         {O::mod, 5, kInf, kNaN},      {O::mod, kInf, 3, kNaN},
      {O::mod, kInf, kInf, kNaN},   {O::pow, -kInf, 0.5, kNaN},   {O::pow, -4, 0.5, kNaN},
      {O::pow, 9, 0.5, 3},          {O::pow, 3, 2, 9},            {O::pow, 0, -1, kInf},
      {O::pow, -0.0, -1, -kInf},    {O::pow, kNaN, 0, 1},         {O::pow, 2, kNaN, kNaN},
      {O::rpow, kNaN, 1, 1},        {O::rpow, 5, 1, 1},           {O::rpow, 0, kNaN, 1},
      {O::rpow, 0, 7, 1},           {O::rsub, 2, 10, 8},          {O::rtruediv, 4, 2, 0.5},
      {O::rfloordiv, 2, 7, 3},      {O::rmod, 3, -7, 2},          {O::rmod, 0, 7, kNaN},
      {O::add, 1, 2, 3},            {O::sub, 1, 2, -1},           {O::mul, 3, -2, -6},
  };
  for (const auto& c : cases) {
    const double got = scalar_kernel_element(c.op, c.v, c.s);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << static_cast<int>(c.op) << " " << c.v << " " << c.s << " -> " << got;
    } else {
      EXPECT_EQ(got, c.expected) << static_cast<int>(c.op) << " " << c.v << " " << c.s;
    }
  }
  // -0.0 keeps its sign under the square root and the floor.
  EXPECT_TRUE(std::signbit(scalar_kernel_element(ScalarKernelOp::pow, -0.0, 0.5)));
  EXPECT_TRUE(std::signbit(scalar_kernel_element(ScalarKernelOp::floordiv, -0.0, 5)));
  // One rounding per step: no fused multiply-add in the modulo (0.1 * 3 rounds first).
  EXPECT_EQ(scalar_kernel_element(ScalarKernelOp::mod, 0.3, 0.1), 0.3 - std::floor(0.3 / 0.1) * 0.1);
}

TEST(ScalarKernel, IntegersConvertToTheNearestDouble) {
  const std::vector<std::int64_t> v{9007199254740993, -3, 0};
  const std::vector<double> r = scalar_op_kernel(ScalarKernelOp::add, v, 0.0);
  EXPECT_EQ(r, (std::vector<double>{9007199254740992.0, -3.0, 0.0}));
  EXPECT_TRUE(scalar_op_kernel(ScalarKernelOp::add, std::span<const std::int64_t>{}, 1.0).empty());
}

TEST(ScalarKernel, MaskedRowsTakeTheMissingResult) {
  // 130 rows cover an all-valid word, an all-missing word and a mixed word.
  std::vector<double> v(130, 4.0);
  columnar::ValidityMask m = columnar::validity_new_all_valid(130);
  for (std::uint64_t r = 64; r < 128; ++r) columnar::validity_set(m, r, false);
  columnar::validity_set(m, 129, false);
  const std::vector<double> r = scalar_op_masked(ScalarKernelOp::pow, v, m, 0.5, -1.0);
  for (std::uint64_t k = 0; k < 130; ++k) {
    const bool missing = (k >= 64 && k < 128) || k == 129;
    EXPECT_EQ(r[k], missing ? -1.0 : 2.0) << k;
  }
  const std::vector<std::int64_t> iv{1, 2, 3};
  columnar::ValidityMask im = columnar::validity_new_all_valid(3);
  columnar::validity_set(im, 1, false);
  const std::vector<double> ir = scalar_op_masked(ScalarKernelOp::rsub, iv, im, 10.0, 99.0);
  EXPECT_EQ(ir, (std::vector<double>{9.0, 99.0, 7.0}));
}

}  // namespace
}  // namespace qv::frame
