#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "column_test_support.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column_storage.h"
#include "dot_kernel/cpu_features.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::PortableGuard;
using qv::columnar::testing::runs_mask;
using qv::columnar::testing::starts_with;

namespace {

using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;
using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::same_float;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

// ---- integer workers ----

TEST(ArithWorkersInt, FloorQuotientAndRemainderTable) {
  struct Case {
    std::int64_t a, b, mod, div;
  };
  const std::vector<Case> cases = {
      {-7, 2, 1, -4},          {7, -2, -1, -4},       {7, 2, 1, 3},     {-7, -2, -1, 3},
      {6, 3, 0, 2},            {-6, 3, 0, -2},        {0, -5, 0, 0},    {kMin, -1, 0, kMin},
      {kMax, -1, 0, -kMax},    {-5, -1, 0, 5},        {kMin, 1, 0, kMin}, {kMin, 2, 0, kMin / 2},
      {kMin, kMax, kMax - 1, -2}, {kMax, kMin, -1, -1}, {kMin, kMin, 0, 1}, {1, kMin, kMin + 1, -1},
  };
  // A piece in the middle of longer inputs: element k is row r0 + k.
  const std::uint64_t r0 = 3;
  std::vector<std::int64_t> a(r0, 99), b(r0, 0);
  for (const Case& c : cases) {
    a.push_back(c.a);
    b.push_back(c.b);
  }
  std::vector<std::int64_t> mod(cases.size()), div(cases.size());
  i64_floor_mod_worker(mod, r0, a, b);
  i64_floor_div_worker(div, r0, a, b);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(mod[k], cases[k].mod) << cases[k].a << " % " << cases[k].b;
    EXPECT_EQ(div[k], cases[k].div) << cases[k].a << " // " << cases[k].b;
  }
}

TEST(ArithWorkersInt, ZeroDivisorAndReadsPastAnInputPanic) {
  const std::vector<std::int64_t> a{1, 2, 3}, b{1, 0, 1};
  std::vector<std::int64_t> out(3);
  EXPECT_EQ(panic_text([&] { i64_floor_mod_worker(out, 0, a, b); }),
            "attempt to calculate the remainder with a divisor of zero");
  EXPECT_EQ(panic_text([&] { i64_floor_div_worker(out, 0, a, b); }), "attempt to divide by zero");
  // The zero divisor is outside this piece, so the piece is fine.
  std::vector<std::int64_t> one(1);
  i64_floor_div_worker(one, 2, a, b);
  EXPECT_EQ(one[0], 3);
  EXPECT_EQ(panic_text([&] { i64_floor_div_worker(out, 1, a, b); }),
            "arithmetic worker rows 1..4 past an input of 3 rows");
  EXPECT_EQ(panic_text([&] { i64_negate_worker(out, ~std::uint64_t{0}, a); }),
            "arithmetic worker rows 18446744073709551615..2 past an input of 3 rows");
  const std::vector<std::int64_t> short_b{1, 1};
  EXPECT_FALSE(panic_text([&] { i64_pow_worker(out, 0, a, short_b); }).empty());
}

TEST(ArithWorkersInt, InvariantDivisorFields) {
  EXPECT_EQ(invariant_divisor_for(1).kind, 0u);
  const InvariantDivisor eight = invariant_divisor_for(8);
  EXPECT_EQ(eight.kind, 1u);
  EXPECT_EQ(eight.shift, 3u);
  const InvariantDivisor three = invariant_divisor_for(3);
  EXPECT_EQ(three.kind, 2u);
  EXPECT_EQ(three.shift, 1u);
  EXPECT_EQ(three.multiplier, 6148914691236517206ULL);  // low 64 bits of floor(2^66 / 3), plus 1
  EXPECT_EQ(panic_text([] { invariant_divisor_for(0); }), "invariant divisor must be positive, got 0");
  EXPECT_FALSE(panic_text([] { invariant_divisor_for(-3); }).empty());
}

// The multiply-and-shift quotient equals the floor quotient for every kind of divisor
// and the extreme dividends.
TEST(ArithWorkersInt, FloorQuotientByConstantMatchesDivision) {
  std::vector<std::int64_t> x = {0, 1, -1, 2, -2, 3, -3, kMax, kMin, kMax - 1, kMin + 1};
  std::mt19937_64 rng(11);
  for (int i = 0; i < 400; ++i) {
    x.push_back(static_cast<std::int64_t>(rng()));
    x.push_back(static_cast<std::int64_t>(rng() % 100000) - 50000);
  }
  const std::vector<std::int64_t> divisors = {1,          2,         3,    5,           7,    10,
                                              641,        1 << 20,   1000000007, 6700417,
                                              (1LL << 62), (1LL << 62) + 1, kMax - 1, kMax};
  std::vector<std::int64_t> got(x.size()), want(x.size());
  for (std::int64_t d : divisors) {
    i64_floor_div_by_invariant_worker(got, 0, x, d, invariant_divisor_for(d));
    i64_floor_div_worker(want, 0, x, std::vector<std::int64_t>(x.size(), d));
    EXPECT_EQ(got, want) << "d = " << d;
  }
  const std::vector<std::int64_t> small{-1, -3, 3, 4};
  std::vector<std::int64_t> out(4);
  i64_floor_div_by_invariant_worker(out, 0, small, 3, invariant_divisor_for(3));
  EXPECT_EQ(out, (std::vector<std::int64_t>{-1, -1, 1, 1}));
  EXPECT_FALSE(panic_text([&] { i64_floor_div_by_invariant_worker(out, 0, small, 0, {0, 0, 0}); }).empty());
  EXPECT_FALSE(panic_text([&] { i64_floor_div_by_invariant_worker(out, 0, small, 3, {7, 0, 0}); }).empty());
}

TEST(ArithWorkersInt, PowerAndNegationWrap) {
  const std::vector<std::int64_t> a = {2, 2, 0, 7, -2, 2, -1, 3, kMin, 5};
  const std::vector<std::int64_t> b = {63, 64, 0, 0, 3, -3, kMin, 40, 1, 1};
  std::vector<std::int64_t> out(a.size());
  i64_pow_worker(out, 0, a, b);
  // 3^40 wraps modulo 2^64.
  const auto three_40 = static_cast<std::int64_t>(12157665459056928801ULL);
  EXPECT_EQ(out, (std::vector<std::int64_t>{kMin, 0, 1, 1, -8, 8, 1, three_40, kMin, 5}));
  const std::vector<std::int64_t> x = {5, -5, 0, kMin, kMax};
  EXPECT_EQ(i64_negated_values(x), (std::vector<std::int64_t>{-5, 5, 0, kMin, -kMax}));
}

// f never runs on an invalid row: here it would divide by the zeros those rows hold.
TEST(ArithWorkersInt, MaskedBinaryFunctionSkipsInvalidRows) {
  const std::uint64_t rows = 200;
  std::vector<std::int64_t> a(rows), b(rows);
  std::vector<bool> valid(rows);
  std::mt19937_64 rng(3);
  for (std::uint64_t i = 0; i < rows; ++i) {
    valid[i] = i < 64 || (i >= 128 && rng() % 3 != 0);  // a full word, a zero word, mixed words
    a[i] = static_cast<std::int64_t>(i) * 7 - 300;
    b[i] = valid[i] ? static_cast<std::int64_t>(i % 5) + 1 : 0;
  }
  std::vector<NullRun> runs;
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (valid[i]) continue;
    if (!runs.empty() && runs.back().start + runs.back().length == i)
      ++runs.back().length;
    else
      runs.push_back({i, 1});
  }
  const ValidityMask masks[] = {mask_of(valid), runs_mask(runs, rows)};
  auto floordiv = [](std::int64_t x, std::int64_t y) {
    std::vector<std::int64_t> o(1);
    i64_floor_div_worker(o, 0, std::vector<std::int64_t>{x}, std::vector<std::int64_t>{y});
    return o[0];
  };
  for (const ValidityMask& mask : masks) {
    for (std::uint64_t r0 : {0u, 5u, 63u, 64u, 70u}) {
      std::vector<std::int64_t> out(rows - r0, -1);
      i64_masked_binary_worker(out, r0, a, b, mask, floordiv);
      for (std::uint64_t k = 0; k < out.size(); ++k) {
        const std::uint64_t row = r0 + k;
        EXPECT_EQ(out[k], valid[row] ? floordiv(a[row], b[row]) : 0) << "row " << row;
      }
    }
  }
  // Rows at or past the mask's length are invalid; an all-valid mask lets every row in.
  const std::vector<std::int64_t> x{10, 20, 30, 40}, y{3, 3, 0, 0};
  std::vector<std::int64_t> out(4, -1);
  i64_masked_binary_worker(out, 0, x, y, validity_new_all_valid(2), floordiv);
  EXPECT_EQ(out, (std::vector<std::int64_t>{3, 6, 0, 0}));
  i64_masked_binary_worker(out, 0, x, y, runs_mask({{0, 1}, {2, 5}}, 4), floordiv);
  EXPECT_EQ(out, (std::vector<std::int64_t>{0, 6, 0, 0}));
  EXPECT_EQ(panic_text([&] { i64_masked_binary_worker(out, 0, x, y, runs_mask({}, 3), floordiv); }),
            "attempt to divide by zero");
}

TEST(ArithWorkersGeneric, OperandOrderOfScalarWorkers) {
  const std::vector<std::int64_t> x{10, 20, 30};
  std::vector<std::int64_t> out(2);
  auto sub = [](std::int64_t p, std::int64_t q) { return p - q; };
  scalar_right_worker(std::span<std::int64_t>(out), 1, std::span<const std::int64_t>(x), std::int64_t{1}, sub);
  EXPECT_EQ(out, (std::vector<std::int64_t>{19, 29}));
  scalar_left_worker(std::span<std::int64_t>(out), 1, std::int64_t{1}, std::span<const std::int64_t>(x), sub);
  EXPECT_EQ(out, (std::vector<std::int64_t>{-19, -29}));
  const std::vector<double> p{1.0, 2.0, 4.0}, q{3.0, 5.0, 8.0};
  std::vector<double> fout(2);
  binary_worker(std::span<double>(fout), 1, std::span<const double>(p), std::span<const double>(q),
                [](double u, double v) { return u / v; });
  EXPECT_EQ(fout, (std::vector<double>{0.4, 0.5}));
}

// ---- float workers ----

TEST(ArithWorkersFloat, FloorRemainderAndQuotientFollowPythonFloats) {
  struct Case {
    double x, y, mod, div;
  };
  const std::vector<Case> cases = {
      {-1.0, 3.0, 2.0, -1.0},     {1.0, -3.0, -2.0, -1.0},   {0.0, -3.0, -0.0, -0.0},
      {5, 3, 2, 1},               {-5, 3, 1, -2},            {5, -3, -1, -2},
      {-5, -3, -2, 1},            {6, 3, 0.0, 2},            {6, -3, -0.0, -2},
      {-0.0, 3, 0.0, -0.0},       {5, kInf, 5, 0.0},         {-5, kInf, kInf, -1},
      {1, 0, kNaN, kInf},         {-1, 0, kNaN, -kInf},      {0, 0, kNaN, kNaN},
      {1e300, 3, 0.0, 1e300 / 3}, {7.0, 2.0, 1.0, 3.0},      {-7.0, 2.0, 1.0, -4.0},
      {7, -2, -1, -4},            {1, 0.1, 0.09999999999999995, 9},
      {0.7, 0.1, 0.09999999999999992, 6}, {0.0, 5, 0.0, 0.0}, {kNaN, 1, kNaN, kNaN},
  };
  std::vector<double> x, y;
  for (const Case& c : cases) {
    x.push_back(c.x);
    y.push_back(c.y);
  }
  std::vector<double> mod(cases.size()), div(cases.size());
  const bool mod_nan = f64_binary_by_kind_worker(mod, x, y, kKindMod);
  const bool div_nan = f64_binary_by_kind_worker(div, x, y, kKindFloorDiv);
  EXPECT_TRUE(mod_nan);
  EXPECT_TRUE(div_nan);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_TRUE(same_float(mod[k], cases[k].mod)) << cases[k].x << " % " << cases[k].y << " gave " << mod[k];
    EXPECT_TRUE(same_float(div[k], cases[k].div)) << cases[k].x << " // " << cases[k].y << " gave " << div[k];
  }
}

TEST(ArithWorkersFloat, PowerByKindReportsOnlyResultNaN) {
  std::vector<double> out(1);
  EXPECT_FALSE(f64_binary_by_kind_worker(out, std::vector<double>{kNaN}, std::vector<double>{0.0}, kKindPow));
  EXPECT_EQ(out[0], 1.0);
  EXPECT_TRUE(f64_binary_by_kind_worker(out, std::vector<double>{-8.0}, std::vector<double>{1.0 / 3}, kKindPow));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(panic_text([&] { f64_binary_by_kind_worker(out, out, out, 7); }),
            "float arithmetic kind 7 is not one of 0 to 6");
}

// Add to div: the named AVX2 kernels and the plain loop give the same bits and flag,
// over the shortest of the three spans.
TEST(ArithWorkersFloat, BinaryByKindSameBitsOnBothPaths) {
  std::mt19937_64 rng(17);
  const double specials[] = {0.0, -0.0, kInf, -kInf, kNaN, 1e308, 5e-324};
  std::vector<double> x(1001), y(1003);
  for (double& v : x) v = rng() % 4 == 0 ? specials[rng() % 7] : std::ldexp(double(rng() % 1000) - 500, -3);
  for (double& v : y) v = rng() % 4 == 0 ? specials[rng() % 7] : std::ldexp(double(rng() % 1000) - 500, -5);
  for (std::uint8_t kind = kKindAdd; kind <= kKindFloorDiv; ++kind) {
    std::vector<double> wide(999, 123.0), portable(999, 123.0);
    bool wide_nan, portable_nan;
    {
      PortableGuard g(false);
      wide_nan = f64_binary_by_kind_worker(wide, x, y, kind);
    }
    {
      PortableGuard g(true);
      portable_nan = f64_binary_by_kind_worker(portable, x, y, kind);
    }
    EXPECT_EQ(wide_nan, portable_nan) << int(kind);
    EXPECT_EQ(std::memcmp(wide.data(), portable.data(), wide.size() * sizeof(double)), 0) << int(kind);
  }
  // Only the shortest length is written.
  std::vector<double> out(5, 9.0);
  EXPECT_FALSE(f64_binary_by_kind_worker(out, std::vector<double>{1, 2, 3}, std::vector<double>{1, 1}, kKindSub));
  EXPECT_EQ(out, (std::vector<double>{0, 1, 9, 9, 9}));
  EXPECT_TRUE(f64_binary_by_kind_worker(out, std::vector<double>{1, 2, 3, 4, kNaN}, std::vector<double>(5, 1.0),
                                        kKindMul));
}

TEST(ArithWorkersFloat, RoundNegateAndPowerByScalar) {
  struct Case {
    double x;
    std::int32_t decimals;
    double want;
  };
  const std::vector<Case> cases = {
      {2.5, 0, 2.0},    {0.125, 2, 0.12},  {1.25, 1, 1.2},   {-0.5, 0, -0.0}, {1.5, 0, 2.0},
      {15.0, -1, 20.0}, {25.0, -1, 20.0},  {1234.5, -2, 1200.0}, {1.0, 400, kNaN}, {1.0, -400, kNaN},
      {kInf, 0, kInf},
  };
  for (const Case& c : cases) {
    std::vector<double> out(1);
    f64_round_worker(out, 0, std::vector<double>{c.x}, c.decimals);
    EXPECT_TRUE(same_float(out[0], c.want)) << c.x << " to " << c.decimals << " gave " << out[0];
  }
  EXPECT_EQ(pow10_scale(22), 1e22);
  EXPECT_EQ(pow10_scale(-2), 1.0 / 100.0);
  EXPECT_EQ(pow10_scale(309), kInf);
  EXPECT_EQ(pow10_scale(-309), 0.0);
  EXPECT_EQ(pow10_scale(std::numeric_limits<std::int32_t>::min()), 0.0);

  const std::vector<double> x{0.0, -0.0, kNaN, -kInf, 1.5};
  std::vector<double> neg(x.size());
  f64_negate_worker(neg, 0, x);
  EXPECT_EQ(bits(neg[0]), bits(-0.0));
  EXPECT_EQ(bits(neg[1]), bits(0.0));
  EXPECT_TRUE(std::isnan(neg[2]));
  EXPECT_TRUE(std::signbit(neg[2]));
  EXPECT_EQ(neg[3], kInf);
  EXPECT_EQ(neg[4], -1.5);

  std::vector<double> pw(3);
  f64_pow_scalar_worker(pw, 0, std::vector<double>{4.0, -1.0, 0.0}, 0.5);
  EXPECT_EQ(pw[0], 2.0);
  EXPECT_TRUE(std::isnan(pw[1]));
  EXPECT_EQ(pw[2], 0.0);
}

// ---- square roots ----

TEST(ArithWorkersSqrt, MaskedRowsBitsAndFlags) {
  // rows: 4, -4 (valid), NaN, missing, inf, -0.0, then 64 more valid 1.0s past a word
  std::vector<double> x{99.0, 4.0, -4.0, kNaN, 16.0, kInf, -0.0};
  std::vector<bool> valid{true, true, true, true, false, true, true};
  for (int i = 0; i < 64; ++i) {
    x.push_back(1.0);
    valid.push_back(true);
  }
  const ValidityMask mask = mask_of(valid);
  const std::uint64_t r0 = 1, m = x.size() - 1;
  std::vector<double> out(m);
  std::vector<std::uint64_t> words(2, 0xDEAD);
  const SqrtFlags f = sqrt_masked_worker(out, words, r0, x, mask);
  EXPECT_FALSE(f.all_non_negative);
  EXPECT_FALSE(f.all_finite);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_TRUE(std::isnan(out[3]));
  EXPECT_EQ(out[4], kInf);
  EXPECT_EQ(bits(out[5]), bits(-0.0));
  // bits: row 0 (4.0), row 4 (inf), row 5 (-0.0), rows 6.. (1.0)
  EXPECT_EQ(words[0], 0b110001ULL | (~0ULL << 6));
  EXPECT_EQ(words[1], low_bits_mask(m - 64));

  // √ of a valid -4.0: NaN with its bit clear; the NaN result clears the finite flag too.
  std::vector<double> one(1);
  std::vector<std::uint64_t> w1(1, ~0ULL);
  const SqrtFlags g = sqrt_masked_worker(one, w1, 0, std::vector<double>{-4.0}, validity_new_all_valid(1));
  EXPECT_TRUE(std::isnan(one[0]));
  EXPECT_EQ(w1[0], 0u);
  EXPECT_FALSE(g.all_non_negative);
  EXPECT_FALSE(g.all_finite);

  // Int64 input is widened; a row past the mask's length is invalid.
  std::vector<double> iout(3);
  const SqrtFlags h = sqrt_masked_worker(iout, w1, 0, std::vector<std::int64_t>{9, 0, 4},
                                         validity_new_all_valid(2));
  EXPECT_EQ(iout[0], 3.0);
  EXPECT_EQ(iout[1], 0.0);
  EXPECT_TRUE(std::isnan(iout[2]));
  EXPECT_EQ(w1[0], 0b011u);
  EXPECT_FALSE(h.all_non_negative);
  EXPECT_FALSE(h.all_finite);
  EXPECT_FALSE(panic_text([&] {
    std::vector<std::uint64_t> none;
    sqrt_masked_worker(iout, none, 0, std::vector<std::int64_t>{9, 0, 4}, validity_new_all_valid(3));
  }).empty());
}

TEST(ArithWorkersSqrt, DenseHintAndValidityWorkers) {
  const std::vector<double> clean{4.0, 0.0, -0.0, 2.25};
  std::vector<double> out(4);
  SqrtFlags f = sqrt_dense_worker(out, 0, clean, FiniteHint::Unknown);
  EXPECT_TRUE(f.all_non_negative);
  EXPECT_TRUE(f.all_finite);
  EXPECT_EQ(out, (std::vector<double>{2.0, 0.0, -0.0, 1.5}));

  const std::vector<double> rough{4.0, kInf, -1.0, kNaN};
  f = sqrt_dense_worker(out, 0, rough, FiniteHint::Unknown);
  EXPECT_FALSE(f.all_non_negative);
  EXPECT_FALSE(f.all_finite);
  // A known hint is passed through, not recomputed.
  f = sqrt_dense_worker(out, 0, rough, FiniteHint::Finite);
  EXPECT_TRUE(f.all_finite);
  f = sqrt_dense_worker(out, 0, clean, FiniteHint::NotFinite);
  EXPECT_FALSE(f.all_finite);
  EXPECT_TRUE(f.all_non_negative);
  std::vector<double> iout(2);
  f = sqrt_dense_worker(iout, 1, std::vector<std::int64_t>{-1, 9007199254740993, 16}, FiniteHint::Finite);
  EXPECT_EQ(iout[0], std::sqrt(9007199254740992.0));  // widened to 2^53 first
  EXPECT_EQ(iout[1], 4.0);
  EXPECT_TRUE(f.all_non_negative);

  // Validity form: 130 values, one negative in the second word.
  std::vector<double> x(131, 1.0);
  x[70] = -1.0;
  x[100] = kInf;
  std::vector<double> vout(130);
  std::vector<std::uint64_t> words(3, 0xABC);
  f = sqrt_validity_worker(vout, words, 1, x);
  EXPECT_FALSE(f.all_non_negative);
  EXPECT_FALSE(f.all_finite);
  EXPECT_EQ(words[0], ~0ULL);
  EXPECT_EQ(words[1], ~(1ULL << 5));
  EXPECT_EQ(words[2], 0b11u);
  f = sqrt_validity_worker(std::span(vout).first(60), words, 0, std::vector<double>(60, 4.0));
  EXPECT_TRUE(f.all_non_negative);
  EXPECT_TRUE(f.all_finite);
  EXPECT_EQ(words[0], low_bits_mask(60));
}

// ---- negation helpers ----

TEST(ArithWorkersNegate, RangesAndChunkedFanOut) {
  const std::vector<double> x{1.0, -2.0, 0.0, kNaN};
  EXPECT_EQ(f64_negated_range(x, 1, 3), (std::vector<double>{2.0, -0.0}));
  EXPECT_TRUE(f64_negated_range(x, 4, 4).empty());
  const SharedBuf<double> shared = f64_negated_range_shared(x, 0, 2);
  EXPECT_EQ(*shared, (std::vector<double>{-1.0, 2.0}));
  EXPECT_EQ(panic_text([&] { f64_negated_range(x, 3, 2); }), "negation range starts at 3 but ends at 2");
  EXPECT_EQ(panic_text([&] { f64_negated_range(x, 2, 5); }), "arithmetic worker rows 2..5 past an input of 4 rows");

  std::vector<double> big(10007);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>(i) - 5000.5;
  const std::vector<double> serial = f64_negated_range(big, 0, big.size());
  for (std::uint64_t chunk : {1000u, 10007u, 20000u}) {
    const std::vector<double> chunked = f64_negated_chunks(big, chunk);
    EXPECT_EQ(std::memcmp(chunked.data(), serial.data(), serial.size() * sizeof(double)), 0) << chunk;
  }
  EXPECT_TRUE(f64_negated_chunks({}, 8).empty());
  EXPECT_EQ(panic_text([&] { f64_negated_chunks(big, 0); }), "chunk size must be non-zero");
  {
    qv::columnar::testing::ThreadStartGuard only_two(2);
    EXPECT_TRUE(starts_with(panic_text([&] { f64_negated_chunks(big, 1000); }), "failed to spawn thread"));
  }
}
