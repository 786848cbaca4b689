#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/arith/aligned_arith.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/cpu_features.h"
#include "column_test_support.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::dot::testing::PortableGuard;
using qv::columnar::testing::stored_f64;
using qv::columnar::testing::error_text;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::WorkerCountGuard;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kInf;
using qv::columnar::testing::kNaN;
using Row = std::optional<double>;
using Pos = std::optional<std::uint64_t>;

using qv::columnar::testing::f64_rows;


// A Float64 column with `missing` rows, in each storage the driver meets: the NaN-coded
// float buffer (missing rows hold NaN) and a vector behind a separate mask (they hold 7.5).
std::vector<Column> storages(const std::vector<Row>& rows) {
  std::vector<double> coded, masked;
  std::vector<bool> valid;
  for (const Row& r : rows) {
    coded.push_back(r ? *r : kNaN);
    masked.push_back(r ? *r : 7.5);
    valid.push_back(r.has_value());
  }
  return {column_from_f64_vec(coded), column_from_f64_vec_with_validity(masked, mask_of(valid))};
}

using qv::columnar::testing::floats;

}  // namespace

// The row rule over every pair of storages, AVX2 and portable.
TEST(AlignedArith, RowRuleOverStorages) {
  struct Case {
    std::vector<Row> left, right;
    ArithOp op;
    std::vector<Row> want;
  };
  const std::vector<Case> cases = {
      {{1.0, 2.0, Row{}}, {3.0, Row{}, 4.0}, ArithOp::add, {4.0, Row{}, Row{}}},
      {{0.0, 5.0, kInf, 0.0}, {0.0, 0.0, kInf, kInf}, ArithOp::div, {Row{}, kInf, Row{}, 0.0}},
      {{kInf, 0.0, 2.0}, {kInf, kInf, Row{}}, ArithOp::sub, {Row{}, -kInf, Row{}}},
      {{0.0, 3.0, Row{}}, {kInf, 2.0, 1.0}, ArithOp::mul, {Row{}, 6.0, Row{}}},
      {{1.0, Row{}, 2.0, -8.0, 4.0}, {Row{}, 0.0, Row{}, 1.0 / 3.0, 0.5}, ArithOp::pow,
       {1.0, 1.0, Row{}, Row{}, 2.0}},
      {{5.0, -5.0, 5.0, Row{}, -0.0}, {3.0, 3.0, -3.0, 3.0, 3.0}, ArithOp::mod, {2.0, 1.0, -1.0, Row{}, 0.0}},
      {{5.0, -5.0, 1.0}, {kInf, kInf, 0.0}, ArithOp::mod, {5.0, kInf, Row{}}},
      {{7.0, -7.0, 1.0, 0.0}, {2.0, 2.0, 0.0, -1.0}, ArithOp::floordiv, {3.0, -4.0, kInf, -0.0}},
      {{7.0, Row{}, 1.0}, {2.0, 2.0, 0.1}, ArithOp::floordiv, {3.0, Row{}, 9.0}},
  };
  for (const bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const auto ls = storages(cases[k].left), rs = storages(cases[k].right);
      for (std::size_t a = 0; a < ls.size(); ++a) {
        for (std::size_t b = 0; b < rs.size(); ++b) {
          SCOPED_TRACE(::testing::Message() << "case " << k << " storages " << a << b << " portable=" << portable);
          EXPECT_TRUE(f64_rows(aligned_f64_arith(ls[a], rs[b], cases[k].op), cases[k].want));
        }
      }
    }
  }
}

// Dense columns take the driver; a NaN the input holds (in an all-valid mask) drops
// back to the masked paths and comes out missing.
TEST(AlignedArith, DenseAndInputNaN) {
  EXPECT_TRUE(f64_rows(aligned_f64_arith(floats({1.0, 2.0}), floats({3.0, 4.0}), ArithOp::sub), {-2.0, -2.0}));
  EXPECT_TRUE(f64_rows(aligned_f64_arith(floats({0.0, 5.0}), floats({0.0, 0.0}), ArithOp::div), {Row{}, kInf}));
  const Column with_nan = column_from_f64_values({kNaN, 2.0, 3.0});
  for (const ArithOp op : {ArithOp::add, ArithOp::mod, ArithOp::pow}) {
    const Column r = aligned_f64_arith(with_nan, floats({1.0, 2.0, 0.0}), op);
    EXPECT_FALSE(validity_is_valid(r.validity(), 0)) << static_cast<int>(op);
    EXPECT_TRUE(validity_is_valid(r.validity(), 1));
  }
  // pow(NaN, 0) is 1: the pow rule keeps it.
  EXPECT_TRUE(f64_rows(aligned_f64_arith(with_nan, floats({0.0, 1.0, 2.0}), ArithOp::pow), {1.0, 2.0, 9.0}));
}

TEST(AlignedArith, NaNCodedResultKeepsTheCombinedMask) {
  const Column l = floats({1.0, kNaN, 3.0});
  const Column r = floats({1.0, 1.0, kNaN});
  const Column sum = aligned_f64_arith(l, r, ArithOp::add);
  const auto* b = sum.storage().get_if<F64Buffer>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->nan_free, 1);  // missing rows are exactly the NaN rows
  EXPECT_TRUE(f64_rows(sum, {2.0, Row{}, Row{}}));
  EXPECT_TRUE(std::isnan(stored_f64(sum)[1]));
  // Outside the NaN-coded form missing rows store 0.0.
  const Column masked = column_from_f64_vec_with_validity({1.0, 8.0}, mask_of({true, false}));
  EXPECT_EQ(stored_f64(aligned_f64_arith(masked, floats({1.0, 1.0}), ArithOp::mul))[1], 0.0);
}

TEST(AlignedArith, MadeNanIntoDeclinesOtherOperators) {
  const std::vector<double> a = {0.0, kInf, kNaN, 1.0, 2.0}, b = {0.0, kInf, 1.0, 2.0, 0.0};
  std::vector<double> out(5), pout(5);
  EXPECT_FALSE(f64_arith_made_nan_into(ArithOp::mod, a, b, out).has_value());
  EXPECT_EQ(f64_arith_made_nan_into(ArithOp::div, a, b, out), std::optional<bool>(true));
  {
    PortableGuard portable(true);
    EXPECT_EQ(f64_arith_made_nan_into(ArithOp::div, a, b, pout), std::optional<bool>(true));
    // An operand NaN alone is not a made NaN.
    EXPECT_EQ(f64_arith_made_nan_into(ArithOp::add, std::vector<double>{kNaN}, std::vector<double>{1.0},
                                      std::span<double>(pout).first(1)),
              std::optional<bool>(false));
  }
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]) && std::isnan(out[2]));
  EXPECT_EQ(out[3], 0.5);
  EXPECT_EQ(out[4], kInf);
  for (std::size_t i = 1; i < 5; ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(pout[i])) << i;
  EXPECT_THROW(f64_arith_made_nan_into(ArithOp::add, a, std::span<const double>(b).first(4), out), qv::Panic);
}

// ---- unit ranges ----

TEST(AlignedArith, UnitRanges) {
  const Column l = floats({1.0, 2.0, 3.0});
  const Column r = floats({10.0, 20.0, 30.0});
  // Adjacent ranges: no overlap, every row missing; under pow only pow(1, NaN) = 1 survives.
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(l, r, 0, 2, 3, 5, 0, 5, ArithOp::add),
                       {Row{}, Row{}, Row{}, Row{}, Row{}, Row{}}));
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(l, r, 0, 2, 3, 5, 0, 5, ArithOp::pow),
                       {1.0, Row{}, Row{}, Row{}, Row{}, Row{}}));
  // Overlapping ranges [0, 4] and [2, 6]: labels 2 to 4 computed.
  const Column l5 = floats({1.0, 2.0, 3.0, 4.0, 5.0});
  const Column r5 = floats({10.0, 20.0, 30.0, 40.0, 50.0});
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(l5, r5, 0, 4, 2, 6, 0, 6, ArithOp::add),
                       {Row{}, Row{}, 13.0, 24.0, 35.0, Row{}, Row{}}));
  // Identical ranges with every row valid: the all-valid shortcut.
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(l, r, 5, 7, 5, 7, 5, 7, ArithOp::mul), {10.0, 40.0, 90.0}));
  // Missing rows and made NaN inside the overlap.
  const Column lm = floats({kNaN, 0.0, 2.0});
  const Column rm = floats({1.0, 0.0, 0.0});
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(lm, rm, -1, 1, -1, 1, -1, 1, ArithOp::div), {Row{}, Row{}, kInf}));
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(lm, rm, -1, 1, -1, 1, -1, 1, ArithOp::pow), {Row{}, 1.0, 1.0}));
  EXPECT_TRUE(f64_rows(unit_range_f64_arith(floats({}), floats({}), 0, -1, 0, -1, 0, -1, ArithOp::add), {}));
}

TEST(AlignedArith, Int64UnitRangesGiveFloat64) {
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const Column l = column_from_i64_vec({big, 2, 3});
  const Column r = column_from_i64_vec({0, 3, 0});
  // Each value is converted to the nearest float before the operation.
  EXPECT_TRUE(f64_rows(unit_range_i64_arith(l, r, 0, 2, 0, 2, 0, 2, ArithOp::add), {9007199254740992.0, 5.0, 3.0}));
  EXPECT_TRUE(f64_rows(unit_range_i64_arith(l, r, 0, 2, 0, 2, 0, 2, ArithOp::div), {kInf, 2.0 / 3.0, kInf}));
  const Column with_missing = column_new(DType(DTypeKind::Int64), {Scalar::int64(2), Scalar::null()});
  EXPECT_TRUE(f64_rows(unit_range_i64_arith(with_missing, column_from_i64_vec({5, 0}), 0, 1, 1, 2, 0, 2, ArithOp::pow),
                       {Row{}, Row{}, 1.0}));
}

TEST(AlignedArith, UnitRangeErrors) {
  const Column f = floats({1.0, 2.0});
  const Column i = column_from_i64_vec({1, 2});
  EXPECT_EQ(error_text([&] { unit_range_f64_arith(f, i, 0, 1, 0, 1, 0, 1, ArithOp::add); }),
            ColumnError::dtype_mismatch(DType(DTypeKind::Float64), DType(DTypeKind::Int64)).what());
  EXPECT_THROW(unit_range_i64_arith(i, f, 0, 1, 0, 1, 0, 1, ArithOp::add), ColumnError);
  // Int64 columns without typed integer values.
  const Column scalars_only(DType(DTypeKind::Int64), materialized_scalars_storage({Scalar::int64(1), Scalar::int64(2)}),
                            validity_new_all_valid(2));
  ASSERT_FALSE(column_i64_with_validity(scalars_only).has_value());
  EXPECT_EQ(error_text([&] { unit_range_i64_arith(scalars_only, i, 0, 1, 0, 1, 0, 1, ArithOp::add); }),
            ColumnError::dtype_mismatch(DType(DTypeKind::Int64), DType(DTypeKind::Int64)).what());
  const std::string mismatch = ColumnError::length_mismatch(2, 2).what();
  EXPECT_EQ(error_text([&] { unit_range_f64_arith(f, f, 0, 2, 0, 1, 0, 2, ArithOp::add); }), mismatch);
  EXPECT_EQ(error_text([&] { unit_range_f64_arith(f, f, 0, 1, 3, 1, 0, 1, ArithOp::add); }), mismatch);
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(error_text([&] { unit_range_f64_arith(f, f, 0, 1, 0, 1, kMin, kMax, ArithOp::add); }), mismatch);
  // A union that does not cover the overlap is the caller's broken invariant.
  EXPECT_FALSE(panic_text([&] { unit_range_f64_arith(f, f, 0, 1, 0, 1, 1, 2, ArithOp::add); }).empty());
}

TEST(AlignedArith, RangeRowLookup) {
  const ValidityMask m = mask_of({true, false, true});
  EXPECT_FALSE(unit_range_row_lookup(m, 10, 12, 9).valid);
  EXPECT_FALSE(unit_range_row_lookup(m, 10, 12, 13).valid);
  EXPECT_FALSE(unit_range_row_lookup(m, 10, 12, 11).valid);
  const RangeRow hit = unit_range_row_lookup(m, 10, 12, 12);
  EXPECT_TRUE(hit.valid);
  EXPECT_EQ(hit.row, 2u);
  // A range longer than its mask: rows past the mask are missing.
  EXPECT_FALSE(unit_range_row_lookup(m, 10, 20, 15).valid);
  auto runs = std::make_shared<const NullRunList>(NullRunList{{1, 2}});
  const ValidityMask rm = validity_with_runs(runs, 4);
  EXPECT_TRUE(unit_range_row_lookup(rm, 0, 3, 0).valid);
  EXPECT_FALSE(unit_range_row_lookup(rm, 0, 3, 2).valid);
  EXPECT_TRUE(unit_range_row_lookup(rm, 0, 3, 3).valid);
}

// ---- position vectors ----

TEST(AlignedArith, PositionedRows) {
  const Column l = column_from_f64_vec_with_validity({1.0, 2.0, kNaN, 4.0}, mask_of({true, true, true, false}));
  const Column r = floats({10.0, 0.0, 5.0});
  const std::vector<Pos> lp = {0, 1, 2, 3, std::nullopt, 0, 1};
  const std::vector<Pos> rp = {2, 0, 0, 0, 1, std::nullopt};  // one short: the last row is absent on the right
  EXPECT_TRUE(f64_rows(positioned_f64_arith(l, r, lp, rp, ArithOp::add), {6.0, 12.0, Row{}, Row{}, Row{}, Row{}, Row{}}));
  // Under pow a missing side reads as NaN: x ** 0 and 1 ** NaN are 1.
  EXPECT_TRUE(f64_rows(positioned_f64_arith(l, r, lp, rp, ArithOp::pow),
                       {1.0, 1024.0, Row{}, Row{}, 1.0, 1.0, Row{}}));
  const Column z = floats({0.0, 1.0});
  EXPECT_TRUE(f64_rows(positioned_f64_arith(z, z, std::vector<Pos>{0, 1}, std::vector<Pos>{0, 0}, ArithOp::div),
                       {Row{}, kInf}));
  // Every row valid: a dense result.
  const Column all = positioned_f64_arith(r, r, std::vector<Pos>{0, 2}, std::vector<Pos>{2, 2}, ArithOp::mul);
  EXPECT_TRUE(f64_rows(all, {50.0, 25.0}));
  EXPECT_TRUE(validity_all_valid(all.validity()));
}

TEST(AlignedArith, PositionsAreChecked) {
  const Column c = floats({1.0, 2.0});
  const std::string left = panic_text(
      [&] { positioned_f64_arith(c, c, std::vector<Pos>{0, 2}, std::vector<Pos>{0, 0}, ArithOp::add); });
  EXPECT_NE(left.find("left position 2"), std::string::npos) << left;
  const std::string right = panic_text(
      [&] { positioned_f64_arith(c, c, std::vector<Pos>{0, 1}, std::vector<Pos>{0, std::uint64_t{1} << 40}, ArithOp::add); });
  EXPECT_NE(right.find("right position"), std::string::npos) << right;
  // Entries past the left vector's length are never read.
  EXPECT_TRUE(f64_rows(positioned_f64_arith(c, c, std::vector<Pos>{1}, std::vector<Pos>{0, 99}, ArithOp::add), {3.0}));
}

// The dense path fans out inside the driver: the same bits with one worker and four.
TEST(AlignedArith, DenseParallelMatchesSerial) {
  const qv::columnar::testing::AnyParallelRun any_parallel;
  std::mt19937_64 rng(17);
  for (const std::size_t n : {std::size_t{200000}, std::size_t{1} << 20}) {
    std::vector<double> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -60);
      b[i] = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng())), -62);
    }
    b[3] = 0.0;
    const Column l = floats(a), r = floats(b);
    for (const ArithOp op : {ArithOp::add, ArithOp::div, ArithOp::mod, ArithOp::pow, ArithOp::floordiv}) {
      SCOPED_TRACE(::testing::Message() << "n=" << n << " op=" << static_cast<int>(op));
      std::optional<Column> serial;
      {
        WorkerCountGuard one(1);
        serial = aligned_f64_arith(l, r, op);
      }
      WorkerCountGuard four(4);
      const Column parallel = aligned_f64_arith(l, r, op);
      const auto x = stored_f64(*serial), y = stored_f64(parallel);
      ASSERT_EQ(x.size(), y.size());
      EXPECT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(double)));
      EXPECT_EQ(validity_count_valid(serial->validity()), validity_count_valid(parallel.validity()));
    }
  }
}
