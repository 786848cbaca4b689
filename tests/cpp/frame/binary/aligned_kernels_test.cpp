#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/aligned_kernels.h"
#include "frame_arith_ops_test_support.h"

namespace qv::frame {
namespace aligned_kernels_test_local {

using arith_testing::Cells;
using arith_testing::floats;
using testing::kInf;
using testing::kNaN;
using types::Scalar;

Column ints_masked(std::vector<std::int64_t> values, const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(values.size()), 0);
  for (std::size_t i = 0; i < valid.size(); ++i)
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  const std::uint64_t n = values.size();
  return columnar::column_from_i64_vec_with_validity(std::move(values),
                                                     columnar::validity_from_words(std::move(words), n));
}

// The cells of a Float64 result: its mask decides what is missing.
Cells cells_of(const Column& c) {
  EXPECT_TRUE(c.dtype().is(types::DTypeKind::Float64));
  Cells out;
  const auto values = columnar::column_values(c);
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!columnar::validity_is_valid(c.validity(), i) || values[i].is_missing()) {
      out.emplace_back();
    } else {
      out.emplace_back(values[i].as_f64());
    }
  }
  return out;
}

std::string show(const Cells& cells) {
  std::string s;
  for (const auto& c : cells) s += c ? std::to_string(*c) + " " : std::string("NA ");
  return s;
}

void expect_cells(const Column& c, const Cells& expected) {
  const Cells got = cells_of(c);
  EXPECT_EQ(show(got), show(expected));
}

TEST(AlignedKernels, RowRulesWithoutFill) {
  struct Case {
    ArithOp op;
    Cells left, right, expected;
  };
  const std::vector<Case> cases = {
      {ArithOp::add, {1, 2, std::nullopt}, {10, std::nullopt, 5}, {11, std::nullopt, std::nullopt}},
      {ArithOp::sub, {1, -2}, {3, -5}, {-2, 3}},
      {ArithOp::mul, {1.5, -2}, {2, 0.5}, {3, -1}},
      {ArithOp::div, {1, 0, -1}, {0, 0, 0}, {kInf, std::nullopt, -kInf}},
      {ArithOp::mod, {-7, 7, 5, 1}, {3, -3, 0, 0.5}, {2, -2, std::nullopt, 0}},
      {ArithOp::floordiv, {7, 1, -1, 0}, {-2, 0, 0, 0}, {-4, kInf, -kInf, std::nullopt}},
      // A missing base with exponent 0, and base 1 with a missing exponent, stay 1.
      {ArithOp::pow, {std::nullopt, 1, 2, std::nullopt}, {0, std::nullopt, 10, 2}, {1, 1, 1024, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const Column l = floats(c.left), r = floats(c.right);
    std::vector<std::int64_t> identity(c.left.size());
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::int64_t>(i);
    // The vectorised equal-rows kernel and the positioned loop agree row for row.
    expect_cells(paired_numeric_arith(c.op, l, r), c.expected);
    expect_cells(aligned_numeric_arith(c.op, l, identity, r, identity), c.expected);
    // A caller's buffer changes nothing but where the values are written.
    expect_cells(paired_numeric_arith(c.op, l, r, std::vector<double>(c.left.size())), c.expected);
    std::vector<std::int64_t> reversed(identity.rbegin(), identity.rend());
    Cells expected_reversed(c.expected.rbegin(), c.expected.rend());
    expect_cells(aligned_numeric_arith(c.op, l, reversed, r, reversed), expected_reversed);
  }
}

TEST(AlignedKernels, AbsentPositionsAndStorageForms) {
  const Column l = floats({1, 2, 3});
  const Column r = ints_masked({10, 20, 30}, {true, false, true});
  // Joint rows: l0+r2, l1 only, r0 only, l2+r1 (an invalid Int64 row).
  const std::vector<std::int64_t> lp = {0, 1, -1, 2}, rp = {2, -1, 0, 1};
  expect_cells(aligned_numeric_arith(ArithOp::add, l, lp, r, rp), {31, std::nullopt, std::nullopt, std::nullopt});
  // Two Int64 columns give Float64.
  expect_cells(aligned_numeric_arith(ArithOp::mul, testing::ints({2, 3}), std::vector<std::int64_t>{1, 0},
                                     testing::ints({4, 5}), std::vector<std::int64_t>{0, 1}),
               {12, 10});
  // Scalars: Bool reads 1 / 0, text as NaN (missing, except where pow makes it 1).
  const Column flags = columnar::column_from_bool_vec({1, 0});
  const Column text = columnar::column_from_scalars({Scalar::utf8("x"), Scalar::utf8("y")});
  const std::vector<std::int64_t> both = {0, 1};
  expect_cells(aligned_numeric_arith(ArithOp::add, flags, both, floats({1.5, 1.5}), both), {2.5, 1.5});
  expect_cells(aligned_numeric_arith(ArithOp::add, text, both, floats({1, 1}), both), {std::nullopt, std::nullopt});
  expect_cells(aligned_numeric_arith(ArithOp::pow, text, both, floats({0, 1}), both), {1, std::nullopt});
  // No rows.
  const Column empty = aligned_numeric_arith(ArithOp::add, floats({}), {}, floats({}), {});
  EXPECT_TRUE(empty.dtype().is(types::DTypeKind::Float64));
  EXPECT_EQ(columnar::column_len(empty), 0u);
}

TEST(AlignedKernels, RowRulesWithFill) {
  struct Case {
    ArithOp op;
    Cells left, right;
    double fill;
    Cells expected;
  };
  const std::vector<Case> cases = {
      // One side missing takes the fill on its own side; both missing stay missing.
      {ArithOp::sub, {5, std::nullopt, std::nullopt}, {std::nullopt, 2, std::nullopt}, 1, {4, -1, std::nullopt}},
      {ArithOp::add, {1, std::nullopt}, {std::nullopt, 2}, 0, {1, 2}},
      {ArithOp::div, {1, std::nullopt}, {std::nullopt, 0}, 0, {kInf, std::nullopt}},
      {ArithOp::mod, {std::nullopt, -7}, {0, std::nullopt}, 3, {std::nullopt, 2}},
      {ArithOp::floordiv, {std::nullopt, 7}, {0, std::nullopt}, -2, {-kInf, -4}},
      {ArithOp::mul, {std::nullopt, 3}, {2, std::nullopt}, kNaN, {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const Column l = floats(c.left), r = floats(c.right);
    std::vector<std::int64_t> identity(c.left.size());
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::int64_t>(i);
    expect_cells(aligned_numeric_arith_fill(c.op, l, identity, r, identity, c.fill), c.expected);
    expect_cells(paired_numeric_arith_fill(c.op, l, r, c.fill), c.expected);
    expect_cells(aligned_numeric_arith_fill(c.op, l, identity, r, identity, c.fill, std::vector<double>(c.left.size())),
                 c.expected);
  }
}

TEST(AlignedKernels, FillTreatsAbsentRowsNaNAndScalarsAlike) {
  // A valid NaN is missing under fill; an absent row too.
  const Column l = columnar::column_from_f64_values({kNaN, kNaN, 4});
  const Column r = ints_masked({1, 2, 3}, {true, false, true});
  const std::vector<std::int64_t> lp = {0, 1, 2, -1}, rp = {0, 1, -1, 2};
  expect_cells(aligned_numeric_arith_fill(ArithOp::add, l, lp, r, rp, 100),
               {101, std::nullopt, 104, 103});
  // Scalars: a present value that is no number makes the row missing; Null is missing.
  const Column objects = testing::objects({Scalar::utf8("t"), Scalar::null(), Scalar::int64(2)});
  const std::vector<std::int64_t> three = {0, 1, 2};
  expect_cells(aligned_numeric_arith_fill(ArithOp::add, objects, three, floats({1, 1, std::nullopt}), three, 10),
               {std::nullopt, 11, 12});
}

TEST(AlignedKernels, ScalarPairRules) {
  const Scalar one = Scalar::int64(1), text = Scalar::utf8("a"), null = Scalar::null();
  EXPECT_EQ(scalar_pair_op(Scalar::float64(-7), Scalar::int64(3), ArithOp::mod).as_f64(), 2);
  EXPECT_EQ(scalar_pair_op(Scalar::boolean(true), one, ArithOp::add).as_f64(), 2);
  EXPECT_TRUE(scalar_pair_op(text, one, ArithOp::add).is_missing());
  EXPECT_EQ(scalar_pair_op(null, Scalar::int64(0), ArithOp::pow).as_f64(), 1);
  EXPECT_TRUE(scalar_pair_op(Scalar::int64(0), Scalar::int64(0), ArithOp::div).is_missing());

  EXPECT_EQ(scalar_pair_op_fill(null, Scalar::int64(2), ArithOp::sub, 5).as_f64(), 3);
  EXPECT_EQ(scalar_pair_op_fill(Scalar::int64(2), Scalar::float64(kNaN), ArithOp::sub, 5).as_f64(), -3);
  EXPECT_TRUE(scalar_pair_op_fill(null, Scalar::float64(kNaN), ArithOp::add, 5).is_missing());
  EXPECT_TRUE(scalar_pair_op_fill(Scalar::datetime64(types::kNaT), null, ArithOp::add, 5).is_missing());
  EXPECT_TRUE(scalar_pair_op_fill(text, null, ArithOp::add, 5).is_missing());
  EXPECT_EQ(scalar_pair_op_fill(Scalar::boolean(true), null, ArithOp::mul, 5).as_f64(), 5);
}

TEST(AlignedKernels, BadPositionsArePanicsNotReads) {
  const Column l = floats({1, 2}), r = floats({1, 2});
  using P = std::vector<std::int64_t>;
  EXPECT_THROW(aligned_numeric_arith(ArithOp::add, l, P{0, 2}, r, P{0, 1}), qv::Panic);
  EXPECT_THROW(aligned_numeric_arith(ArithOp::add, l, P{0, 1}, r, P{-2, 1}), qv::Panic);
  EXPECT_THROW(aligned_numeric_arith(ArithOp::add, l, P{0, 1}, r, P{0}), qv::Panic);
  EXPECT_THROW(aligned_numeric_arith_fill(ArithOp::add, l, P{0, 1}, r, P{0, 5}, 0), qv::Panic);
  EXPECT_THROW(aligned_numeric_arith_fill(ArithOp::pow, l, P{0, 1}, r, P{0, 1}, 0), qv::Panic);
  EXPECT_THROW(paired_numeric_arith(ArithOp::add, l, floats({1})), qv::Panic);
  EXPECT_THROW(aligned_numeric_arith(ArithOp::add, l, P{1, 0}, r, P{0, 1}, std::vector<double>(3)), qv::Panic);
  EXPECT_THROW(paired_numeric_arith(ArithOp::add, l, r, std::vector<double>(1)), qv::Panic);
  // Int64 and Scalar forms are checked the same way.
  EXPECT_THROW(aligned_numeric_arith(ArithOp::add, testing::ints({1}), P{1}, testing::ints({1}), P{0}), qv::Panic);
}

}  // namespace aligned_kernels_test_local
}  // namespace qv::frame
