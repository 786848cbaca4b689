#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <algorithm>
#include <cstring>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/arith/int_scalar_arith.h"
#include "columnar/arith/scalar_arith.h"
#include "dot_kernel/cpu_features.h"
#include "column_test_support.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::dot::testing::PortableGuard;
using qv::columnar::testing::stored_f64;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;
using Row = std::optional<double>;

using qv::columnar::testing::f64_rows;

::testing::AssertionResult i64_rows(const std::optional<Column>& got, const std::vector<std::int64_t>& want) {
  if (!got) return ::testing::AssertionFailure() << "declined";
  if (!got->dtype().is(DTypeKind::Int64)) return ::testing::AssertionFailure() << "dtype is not Int64";
  const auto v = column_i64_slice(*got);
  if (!v) return ::testing::AssertionFailure() << "no dense int64 values";
  if (std::vector<std::int64_t>(v->begin(), v->end()) != want) {
    auto f = ::testing::AssertionFailure() << "values";
    for (const auto x : *v) f << " " << x;
    return f;
  }
  return ::testing::AssertionSuccess();
}


Column ints(std::vector<std::int64_t> v) { return column_from_i64_vec(std::move(v)); }
using qv::columnar::testing::floats;
using qv::columnar::testing::I;
using qv::columnar::testing::F;

}  // namespace

// ---- Int64 column, Int64 scalar ----

TEST(ScalarArith, Int64ByInt64) {
  struct Case {
    std::vector<std::int64_t> values;
    std::int64_t s;
    ArithOp op;
    bool reflected;
    std::optional<std::vector<std::int64_t>> want;  // none: declined
  };
  const std::vector<Case> cases = {
      {{kMax}, 1, ArithOp::add, false, {{kMin}}},
      {{kMax}, 2, ArithOp::mul, false, {{-2}}},
      {{1, 2}, 3, ArithOp::sub, true, {{2, 1}}},
      {{1, 2}, 3, ArithOp::sub, false, {{-2, -1}}},
      {{kMin}, 1, ArithOp::sub, false, {{kMax}}},
      {{7, -7}, 2, ArithOp::floordiv, false, {{3, -4}}},
      {{7, -7}, 2, ArithOp::mod, false, {{1, 1}}},
      {{7, -7}, -2, ArithOp::floordiv, false, {{-4, 3}}},
      {{7, -7}, -2, ArithOp::mod, false, {{-1, -1}}},
      {{kMin}, -1, ArithOp::floordiv, false, {{kMin}}},
      {{kMin}, -1, ArithOp::mod, false, {{0}}},
      {{kMax}, 1, ArithOp::floordiv, false, {{kMax}}},
      {{kMax}, std::int64_t{1} << 62, ArithOp::floordiv, false, {{1}}},
      {{kMax}, 3, ArithOp::mod, false, {{1}}},
      {{kMin}, 3, ArithOp::floordiv, false, {{-3074457345618258603}}},
      {{1, 2}, 0, ArithOp::floordiv, false, std::nullopt},
      {{1, 2}, 0, ArithOp::mod, false, std::nullopt},
      {{7, -7, 3}, 20, ArithOp::mod, true, {{6, -1, 2}}},
      {{7, -7, 3}, 20, ArithOp::floordiv, true, {{2, -3, 6}}},
      {{kMin, -1}, -1, ArithOp::floordiv, true, {{0, 1}}},
      {{-1, 2}, kMin, ArithOp::floordiv, true, {{kMin, -4611686018427387904}}},
      {{-1, 2}, kMin, ArithOp::mod, true, {{0, 0}}},
      {{3, 0}, 5, ArithOp::floordiv, true, std::nullopt},
      {{2, 3}, 0, ArithOp::pow, false, {{1, 1}}},
      {{2, 3}, 3, ArithOp::pow, false, {{8, 27}}},
      {{2}, 63, ArithOp::pow, false, {{kMin}}},
      {{2}, 64, ArithOp::pow, false, {{0}}},
      {{3, -3, 0}, 5, ArithOp::pow, false, {{243, -243, 0}}},
      {{2, 3}, -1, ArithOp::pow, false, std::nullopt},
      {{0, 3}, 2, ArithOp::pow, true, {{1, 8}}},
      {{64}, 2, ArithOp::pow, true, {{0}}},
      {{-1}, 2, ArithOp::pow, true, std::nullopt},
      {{}, 4, ArithOp::add, false, {{}}},
      {{}, 0, ArithOp::mod, false, std::nullopt},
  };
  for (const bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(::testing::Message() << "case " << k << " portable=" << portable);
      const auto got = column_scalar_arith(ints(c.values), I(c.s), c.op, c.reflected);
      if (!c.want) {
        EXPECT_FALSE(got.has_value());
      } else {
        EXPECT_TRUE(i64_rows(got, *c.want));
      }
    }
  }
}

TEST(ScalarArith, Int64TrueDivisionGivesFloat64) {
  EXPECT_TRUE(f64_rows(column_scalar_arith(ints({1, 2}), I(2), ArithOp::div, false), {0.5, 1.0}));
  EXPECT_TRUE(f64_rows(column_scalar_arith(ints({0, 4}), I(2), ArithOp::div, true), {kInf, 0.5}));
  // Not declined: 0 / 0 is NaN, which is missing.
  EXPECT_TRUE(f64_rows(column_scalar_arith(ints({1, 0, -1}), I(0), ArithOp::div, false), {kInf, Row{}, -kInf}));
}

// ---- Int64 column, Float64 scalar ----

TEST(ScalarArith, Int64ByFloat64) {
  struct Case {
    std::vector<std::int64_t> values;
    double x;
    ArithOp op;
    bool reflected;
    std::vector<Row> want;
  };
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const std::vector<Case> cases = {
      {{1, 2}, 0.5, ArithOp::add, false, {1.5, 2.5}},
      {{4}, 1.5, ArithOp::sub, false, {2.5}},
      {{4}, 1.5, ArithOp::sub, true, {-2.5}},
      {{big}, 0.0, ArithOp::add, false, {9007199254740992.0}},  // nearest float first
      {{1, 2}, kNaN, ArithOp::add, false, {Row{}, Row{}}},
      {{0, 1}, 0.0, ArithOp::mul, false, {0.0, 0.0}},
      {{1, 2}, kInf, ArithOp::mul, false, {kInf, kInf}},
      {{0, 1}, kInf, ArithOp::mul, false, {Row{}, kInf}},
      {{0, 1}, 0.0, ArithOp::div, true, {Row{}, 0.0}},
      {{3, -3, 0}, 2.0, ArithOp::div, false, {1.5, -1.5, 0.0}},
      {{3, -3, 0}, 3.0, ArithOp::div, true, {1.0, -1.0, kInf}},
      {{kMin, kMax, big, -big}, 3.0, ArithOp::div, false,
       {-9223372036854775808.0 / 3.0, 9223372036854775807.0 / 3.0, 9007199254740992.0 / 3.0,
        -9007199254740992.0 / 3.0}},
      {{1, 0}, 0.0, ArithOp::floordiv, false, {kInf, Row{}}},
      {{1, 0}, 0.0, ArithOp::mod, false, {Row{}, Row{}}},
      {{5, -5, 5}, 3.0, ArithOp::mod, false, {2.0, 1.0, 2.0}},
      {{5, -5}, -3.0, ArithOp::mod, false, {-1.0, -2.0}},
      {{3, -3}, 7.0, ArithOp::mod, true, {1.0, -2.0}},
      {{7, -7}, 2.0, ArithOp::floordiv, false, {3.0, -4.0}},
      {{2, 3}, 10.0, ArithOp::floordiv, true, {5.0, 3.0}},
      {{5, -5}, kInf, ArithOp::mod, false, {5.0, kInf}},
      {{4, -4}, 0.5, ArithOp::pow, false, {2.0, Row{}}},
      {{4, -4}, 2.0, ArithOp::pow, false, {16.0, 16.0}},
      {{4, 0}, -1.0, ArithOp::pow, false, {0.25, kInf}},
      {{2, 3}, 2.0, ArithOp::pow, true, {4.0, 8.0}},
      {{-8}, 1.0 / 3.0, ArithOp::pow, false, {Row{}}},
  };
  for (const bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(::testing::Message() << "case " << k << " portable=" << portable);
      EXPECT_TRUE(f64_rows(column_scalar_arith(ints(c.values), F(c.x), c.op, c.reflected), c.want));
    }
  }
}

// ---- Float64 column ----

TEST(ScalarArith, Float64DenseColumn) {
  struct Case {
    std::vector<double> values;
    Scalar s;
    ArithOp op;
    bool reflected;
    std::optional<std::vector<Row>> want;
  };
  const std::vector<Case> cases = {
      {{1.0, 2.0}, F(0.5), ArithOp::add, false, {{1.5, 2.5}}},
      {{1.0, 2.0}, I(3), ArithOp::sub, true, {{2.0, 1.0}}},
      {{1.0, 2.0}, F(4.0), ArithOp::div, true, {{4.0, 2.0}}},
      {{1.0, 0.0}, F(4.0), ArithOp::div, true, {{4.0, kInf}}},
      {{1.0, 2.0}, F(0.0), ArithOp::add, false, {{1.0, 2.0}}},
      {{1.0, kInf}, F(0.0), ArithOp::mul, false, {{0.0, Row{}}}},
      {{1.0, 2.0}, F(kInf), ArithOp::sub, false, {{-kInf, -kInf}}},
      {{kInf, 2.0}, F(kInf), ArithOp::sub, false, {{Row{}, -kInf}}},
      {{0.0, 2.0}, F(0.0), ArithOp::div, true, {{Row{}, 0.0}}},
      {{4.0, -4.0}, F(0.5), ArithOp::pow, false, {{2.0, Row{}}}},
      {{4.0, -4.0}, I(2), ArithOp::pow, false, {{16.0, 16.0}}},
      {{4.0, -4.0}, F(-1.0), ArithOp::pow, false, {{0.25, -0.25}}},
      {{4.0, -4.0}, F(1.5), ArithOp::pow, false, {{8.0, Row{}}}},
      {{-kInf, -0.0}, F(0.5), ArithOp::pow, false, {{Row{}, -0.0}}},  // the root, never C pow
      {{1.0, 2.0}, F(3.0), ArithOp::mod, false, std::nullopt},
      {{1.0, 2.0}, F(3.0), ArithOp::floordiv, true, std::nullopt},
      {{1.0, 2.0}, F(3.0), ArithOp::pow, true, std::nullopt},
      {{1.0, 2.0}, F(kNaN), ArithOp::add, false, std::nullopt},
      {{1.0, 2.0}, F(0.0), ArithOp::pow, false, std::nullopt},
      {{1.0, 2.0}, F(-0.0), ArithOp::pow, false, std::nullopt},
      {{}, F(2.0), ArithOp::mul, false, {{}}},
  };
  for (const bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(::testing::Message() << "case " << k << " portable=" << portable);
      const auto got = column_scalar_arith(floats(c.values), c.s, c.op, c.reflected);
      if (!c.want) {
        EXPECT_FALSE(got.has_value());
      } else {
        EXPECT_TRUE(f64_rows(got, *c.want));
      }
    }
  }
}

// A NaN the input already held must not be mistaken for one the scalar made.
TEST(ScalarArith, Float64InputNaNWithNonFiniteScalarDeclines) {
  const Column with_nan = column_from_f64_values({kNaN, 1.0});
  EXPECT_FALSE(column_scalar_arith(with_nan, F(0.0), ArithOp::mul, false).has_value());
  EXPECT_FALSE(column_scalar_arith(with_nan, F(kInf), ArithOp::add, false).has_value());
}

// Missing rows in the NaN-coded buffer and behind a separate mask.
TEST(ScalarArith, Float64WithMissingRows) {
  const Column coded = floats({1.0, kNaN, 4.0});
  const Column masked = column_from_f64_vec_with_validity({1.0, 99.0, 4.0}, mask_of({true, false, true}));
  const Column masked_nan = column_from_f64_vec_with_validity({kNaN, 99.0, 4.0}, mask_of({true, false, true}));
  for (const bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (const Column* c : {&coded, &masked}) {
      SCOPED_TRACE(::testing::Message() << (c == &coded ? "coded" : "masked") << " portable=" << portable);
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(1.0), ArithOp::add, false), {2.0, Row{}, 5.0}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(10.0), ArithOp::sub, true), {9.0, Row{}, 6.0}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, I(2), ArithOp::div, true), {2.0, Row{}, 0.5}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(2.0), ArithOp::pow, false), {1.0, Row{}, 16.0}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(-1.0), ArithOp::pow, false), {1.0, Row{}, 0.25}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(0.5), ArithOp::pow, false), {1.0, Row{}, 2.0}));
      EXPECT_TRUE(f64_rows(column_scalar_arith(*c, F(1.5), ArithOp::pow, false), {1.0, Row{}, 8.0}));
      EXPECT_FALSE(column_scalar_arith(*c, F(0.0), ArithOp::mul, false).has_value());
      EXPECT_FALSE(column_scalar_arith(*c, F(kInf), ArithOp::add, false).has_value());
      EXPECT_FALSE(column_scalar_arith(*c, F(2.0), ArithOp::mod, false).has_value());
    }
    // Outside the NaN-coded buffer the missing rows store 0.0, and a NaN value becomes missing.
    const auto r = column_scalar_arith(masked, F(1.0), ArithOp::add, false);
    EXPECT_EQ(stored_f64(*r)[1], 0.0);
    EXPECT_TRUE(f64_rows(column_scalar_arith(masked_nan, F(1.0), ArithOp::add, false), {Row{}, Row{}, 5.0}));
    const auto p = column_scalar_arith(masked_nan, F(3.0), ArithOp::pow, false);
    EXPECT_TRUE(f64_rows(p, {Row{}, Row{}, 64.0}));
    EXPECT_EQ(stored_f64(*p)[0], 0.0);
  }
  // The NaN-coded result keeps the input's mask when the power cannot make a NaN.
  const auto sq = column_scalar_arith(coded, F(2.0), ArithOp::pow, false);
  EXPECT_TRUE(sq->validity().shares_words_with(coded.validity()));
}

TEST(ScalarArith, DeclinedShapes) {
  const Column nullable = column_new(DType(DTypeKind::Int64Nullable), {I(1), Scalar::null()});
  const Column with_missing = column_new(DType(DTypeKind::Int64), {I(1), Scalar::null()});
  const Column bools = column_new(DType(DTypeKind::Bool), {Scalar::boolean(true)});
  EXPECT_FALSE(column_scalar_arith(nullable, I(1), ArithOp::add, false).has_value());
  EXPECT_FALSE(column_scalar_arith(with_missing, I(1), ArithOp::add, false).has_value());
  EXPECT_FALSE(column_scalar_arith(bools, I(1), ArithOp::add, false).has_value());
  EXPECT_FALSE(column_scalar_arith(ints({1}), Scalar::boolean(true), ArithOp::add, false).has_value());
  EXPECT_FALSE(column_scalar_arith(ints({1}), Scalar::null(), ArithOp::add, false).has_value());
  EXPECT_FALSE(column_scalar_arith(floats({1.0}), Scalar::utf8("a"), ArithOp::add, false).has_value());
}

// ---- Int64 division by a scalar: every path gives int_floordiv and int_mod ----

TEST(IntScalarArith, DivisionPathsMatchTheElementFunctions) {
  std::mt19937_64 rng(3);
  std::vector<std::vector<std::int64_t>> inputs = {
      {7, -7, 0, 1, -1, kMax, kMin, (std::int64_t{1} << 51) - 1, -(std::int64_t{1} << 51) + 1},
      {(std::int64_t{1} << 52) + 1, 5},
      {3, kMax, kMin},
  };
  std::vector<std::int64_t> small(1000), wide(1000);
  for (auto& v : small) v = static_cast<std::int64_t>(rng() % 4000000000000000ULL) - 2000000000000000LL;
  for (auto& v : wide) v = static_cast<std::int64_t>(rng());
  inputs.push_back(small);
  inputs.push_back(wide);
  const std::int64_t divisors[] = {1, -1, 2, -2, 3, -3, 7, 10, 49, -49, 1000000007, -1000000007, std::int64_t{1} << 40,
                                   (std::int64_t{1} << 51) - 1, std::int64_t{1} << 51, (std::int64_t{1} << 53) - 1,
                                   std::int64_t{1} << 62, kMax, kMin, kMin + 1};
  // Exact multiples (and their neighbours) of divisors whose reciprocal rounds down: the
  // estimate falls just below the true quotient and needs the upward correction.
  for (const std::int64_t s : {49, 3, 1000000007}) {
    std::vector<std::int64_t> multiples;
    for (int m = 1; m < 51; ++m) {
      for (std::int64_t off = 1; off < 8; ++off) {
        const std::int64_t k = (std::int64_t{1} << m) - off;
        if (k <= 0 || k > ((std::int64_t{1} << 51) - 2) / s) continue;
        for (const std::int64_t d : {-1, 0, 1}) {
          multiples.push_back(k * s + d);
          multiples.push_back(-k * s + d);
        }
      }
    }
    inputs.push_back(multiples);
  }
  for (const auto& values : inputs) {
    for (const std::int64_t s : divisors) {
      std::vector<std::int64_t> q(values.size()), r(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        q[i] = int_floordiv(values[i], s);
        r[i] = int_mod(values[i], s);
      }
      SCOPED_TRACE(::testing::Message() << "s=" << s << " first=" << values[0]);
      for (const bool portable : {false, true}) {
        PortableGuard guard(portable);
        EXPECT_EQ(int_divmod_by_scalar(values, s, ArithOp::floordiv), q);
        EXPECT_EQ(int_divmod_by_scalar(values, s, ArithOp::mod), r);
      }
      // Each float path, when it answers, is exact.
      if (auto fq = divmod_i64_scalar_fma(values, s, ArithOp::floordiv)) {
        EXPECT_EQ(*fq, q);
      }
      if (auto fr = divmod_i64_scalar_fma(values, s, ArithOp::mod)) {
        EXPECT_EQ(*fr, r);
      }
      if (auto rq = divmod_i64_scalar_recip(values, s, ArithOp::floordiv)) {
        EXPECT_EQ(*rq, q);
      }
      if (auto rr = divmod_i64_scalar_recip(values, s, ArithOp::mod)) {
        EXPECT_EQ(*rr, r);
      }
      if (s > 0) {
        const InvariantDivisor d = invariant_divisor_for(s);
        EXPECT_EQ(int_floordiv_by_invariant(values, s, d), q);
        EXPECT_EQ(int_mod_by_invariant(values, s, d), r);
      }
    }
  }
}

TEST(IntScalarArith, FloatPathsDeclineOutsideTheirRange) {
  if (!avx2_fma_enabled()) GTEST_SKIP() << "no AVX2 + FMA";
  const std::vector<std::int64_t> v = {(std::int64_t{1} << 52) + 1, 5};
  // The first value reaches 2^51: the FMA path declines, the reciprocal path answers.
  EXPECT_FALSE(divmod_i64_scalar_fma(v, 3, ArithOp::floordiv).has_value());
  EXPECT_EQ(divmod_i64_scalar_recip(v, 3, ArithOp::floordiv), (std::vector<std::int64_t>{1501199875790165, 1}));
  // A later value out of range is counted and the whole vector dropped.
  EXPECT_FALSE(divmod_i64_scalar_fma(std::vector<std::int64_t>{5, kMax}, 3, ArithOp::mod).has_value());
  EXPECT_EQ(floordiv_i64_scalar_fma_collect(std::vector<std::int64_t>{5, kMax, kMin}, 3).out_of_range, 2u);
  EXPECT_FALSE(divmod_i64_scalar_recip(std::vector<std::int64_t>{5, kMin}, 1, ArithOp::mod).has_value());
  EXPECT_FALSE(divmod_i64_scalar_recip(std::vector<std::int64_t>{5}, -3, ArithOp::mod).has_value());
  EXPECT_FALSE(divmod_i64_scalar_recip(std::vector<std::int64_t>{5}, std::int64_t{1} << 53, ArithOp::mod).has_value());
  EXPECT_FALSE(divmod_i64_scalar_fma(std::vector<std::int64_t>{5}, std::int64_t{1} << 51, ArithOp::mod).has_value());
  PortableGuard portable(true);
  EXPECT_FALSE(divmod_i64_scalar_fma(std::vector<std::int64_t>{5}, 3, ArithOp::mod).has_value());
  EXPECT_THROW(mod_i64_scalar_fma_collect(std::vector<std::int64_t>{5}, 3), qv::Panic);
}

TEST(IntScalarArith, PowersWrap) {
  std::mt19937_64 rng(5);
  std::vector<std::int64_t> values = {0, 1, -1, 2, -2, 3, kMax, kMin, 7, -7, 11};
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<std::int64_t>(rng()));
  for (std::int64_t e = 0; e <= 70; ++e) {
    std::vector<std::int64_t> want(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) want[i] = int_wrapping_pow(values[i], e);
    for (const bool portable : {false, true}) {
      PortableGuard guard(portable);
      EXPECT_EQ(int_pow_scalar_values(values, e), want) << "e=" << e << " portable=" << portable;
    }
  }
  std::vector<std::int64_t> exps = {0, 1, 2, 3, 62, 63, 64, 65, 1000, kMax};
  for (const std::int64_t s : {2, -2, 3, -1, 0, 1}) {
    std::vector<std::int64_t> want(exps.size());
    for (std::size_t i = 0; i < exps.size(); ++i) want[i] = int_wrapping_pow(s, exps[i]);
    EXPECT_EQ(rpow_i64_scalar_collect(s, exps), want) << "s=" << s;
  }
}

TEST(ScalarArith, VectorKernelsMatchPortableBits) {
  std::mt19937_64 rng(9);
  std::vector<std::int64_t> iv = {kMin, kMax, kMin + 1, (std::int64_t{1} << 53) + 1, -((std::int64_t{1} << 53) + 1),
                                  (std::int64_t{1} << 53) + 3, 0, -1, 1, 4294967295LL, -4294967296LL};
  for (int i = 0; i < 200; ++i) iv.push_back(static_cast<std::int64_t>(rng()));
  std::vector<double> fv;
  for (int i = 0; i < 203; ++i) fv.push_back(std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -40));
  fv.push_back(0.0);
  fv.push_back(-0.0);
  fv.push_back(kInf);
  for (const double x : {3.0, -0.1, 1e-300}) {
    for (const bool reflected : {false, true}) {
      const auto a = div_i64_f64_scalar_collect(iv, x, reflected);
      const auto b = div_f64_scalar_collect(fv, x, reflected);
      PortableGuard portable(true);
      const auto pa = div_i64_f64_scalar_collect(iv, x, reflected);
      const auto pb = div_f64_scalar_collect(fv, x, reflected);
      for (std::size_t i = 0; i < iv.size(); ++i) {
        const double want = reflected ? x / static_cast<double>(iv[i]) : static_cast<double>(iv[i]) / x;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(want)) << iv[i];
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pa[i]), std::bit_cast<std::uint64_t>(want)) << iv[i];
      }
      for (std::size_t i = 0; i < fv.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(b[i]), std::bit_cast<std::uint64_t>(pb[i])) << fv[i];
    }
  }
}

// The split maps against their serial runs, at the gate and one below it.
TEST(ScalarArith, ParallelRunsMatchSerial) {
  const qv::columnar::testing::AnyParallelRun any_parallel;
  std::mt19937_64 rng(13);
  for (const std::size_t n : {std::size_t{199999}, std::size_t{200000}, std::size_t{200003}}) {
    std::vector<std::int64_t> iv(n);
    std::vector<double> fv(n);
    for (std::size_t i = 0; i < n; ++i) {
      iv[i] = (static_cast<std::int64_t>(rng()) >> (rng() % 60)) | 1;  // no zero divisor
      fv[i] = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -50);
    }
    iv[n / 2] = kMin;
    const Column ic = ints(iv), fc = floats(fv);
    struct Run {
      const Column* column;
      Scalar s;
      ArithOp op;
      bool reflected;
    };
    const Run runs[] = {
        {&ic, I(7), ArithOp::floordiv, false},         {&ic, I(-7), ArithOp::mod, false},
        {&ic, I(kMax), ArithOp::floordiv, true},        {&ic, F(3.5), ArithOp::mod, false},
        {&ic, F(1e9), ArithOp::floordiv, true},         {&ic, F(0.75), ArithOp::pow, false},
        {&fc, F(1.5), ArithOp::pow, false},             {&fc, F(3.0), ArithOp::mul, false},
    };
    for (const bool portable : {false, true}) {
      PortableGuard guard(portable);
      for (const Run& r : runs) {
        SCOPED_TRACE(::testing::Message() << "n=" << n << " op=" << static_cast<int>(r.op) << " portable=" << portable);
        std::optional<Column> serial, parallel;
        {
          WorkerCountGuard one(1);
          serial = column_scalar_arith(*r.column, r.s, r.op, r.reflected);
        }
        {
          WorkerCountGuard four(4);
          parallel = column_scalar_arith(*r.column, r.s, r.op, r.reflected);
        }
        ASSERT_TRUE(serial && parallel);
        if (serial->dtype().is(DTypeKind::Int64)) {
          const auto a = column_i64_slice(*serial), b = column_i64_slice(*parallel);
          EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end()));
        } else {
          const auto a = stored_f64(*serial), b = stored_f64(*parallel);
          ASSERT_EQ(a.size(), b.size());
          EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
          EXPECT_EQ(validity_count_valid(serial->validity()), validity_count_valid(parallel->validity()));
        }
      }
    }
  }
}

// The parallel maps really go parallel from 200,000 values and stay serial below.
TEST(ScalarArith, GateOpensAt200000) {
  WorkerCountGuard four(4);
  qv::columnar::testing::ThreadStartGuard none(0);
  PortableGuard portable(true);  // the float division paths always run serially
  const Column below = ints(std::vector<std::int64_t>(199999, 5));
  const Column at = ints(std::vector<std::int64_t>(200000, 5));
  EXPECT_NO_THROW(column_scalar_arith(below, I(3), ArithOp::floordiv, false));
  EXPECT_TRUE(qv::columnar::testing::starts_with(
      qv::columnar::testing::panic_text([&] { column_scalar_arith(at, I(3), ArithOp::floordiv, false); }),
      "failed to spawn thread"));
  EXPECT_TRUE(qv::columnar::testing::starts_with(
      qv::columnar::testing::panic_text([&] { column_scalar_arith(at, F(2.5), ArithOp::pow, false); }),
      "failed to spawn thread"));
}
