#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/arith/aligned_arith.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/operand_gates.h"
#include "series_arith_support.h"

namespace qv::frame {
namespace {

using namespace series_testing;
using types::DTypeKind;
using types::Scalar;

namespace operand_gates_test_local {

Column int_column_with_missing() { return columnar::column_from_scalars({Scalar::int64(1), Scalar::null()}); }

}  // namespace operand_gates_test_local
using namespace operand_gates_test_local;

TEST(OperandGates, TakeRowsWithMissingWidensOnlyCompleteInt64) {
  const Column widened = take_rows_with_missing(i64s({1, 2}), std::vector<std::int64_t>{0, -1, 1});
  EXPECT_TRUE(widened.dtype().is(DTypeKind::Float64));
  const auto w = as_doubles(widened);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_TRUE(std::isnan(w[1]));
  EXPECT_EQ(w[2], 2.0);

  const Column kept = take_rows_with_missing(i64s({1, 2}), std::vector<std::int64_t>{1, 0});
  EXPECT_TRUE(kept.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(as_doubles(kept), (std::vector<double>{2.0, 1.0}));

  // An Int64 column that already had a missing row stays Int64.
  const Column holed = take_rows_with_missing(int_column_with_missing(), std::vector<std::int64_t>{-1, 0});
  EXPECT_TRUE(holed.dtype().is(DTypeKind::Int64));
  EXPECT_TRUE(columnar::column_values(holed)[0].is_missing());

  const Column text = take_rows_with_missing(texts({"a"}), std::vector<std::int64_t>{-1, 0});
  EXPECT_TRUE(text.dtype().is(DTypeKind::Utf8));
  EXPECT_TRUE(columnar::column_values(text)[0].is_missing());
  EXPECT_EQ(columnar::column_values(text)[1].as_utf8(), "a");

  const Column flags = take_rows_with_missing(bools({1}), std::vector<std::int64_t>{0, -1});
  EXPECT_TRUE(flags.dtype().is(DTypeKind::Bool));
  EXPECT_TRUE(columnar::column_values(flags)[1].is_missing());

  const Column coded = columnar::column_from_codes_and_categories(
      {0, 1}, columnar::CategoricalMeta{{Scalar::utf8("a"), Scalar::utf8("b")}, false});
  const Column cat = take_rows_with_missing(coded, std::vector<std::int64_t>{1, -1});
  EXPECT_TRUE(cat.dtype().is(DTypeKind::Categorical));
  ASSERT_NE(cat.categories(), nullptr);
  EXPECT_EQ(cat.categories()->categories.size(), 2u);
  EXPECT_EQ(columnar::column_values(cat)[0].as_utf8(), "b");
  EXPECT_TRUE(columnar::column_values(cat)[1].is_missing());

  EXPECT_THROW(take_rows_with_missing(i64s({1}), std::vector<std::int64_t>{-2}), qv::Panic);
  EXPECT_THROW(take_rows_with_missing(i64s({1}), std::vector<std::int64_t>{1}), qv::Panic);
}

TEST(OperandGates, FloatWideningAndIntegerGate) {
  const Column f = f64s({1.0});
  EXPECT_TRUE(needs_float_widening(i64s({1}), true));
  EXPECT_TRUE(needs_float_widening(bools({1}), true));
  EXPECT_FALSE(needs_float_widening(i64s({1}), false));
  EXPECT_FALSE(needs_float_widening(f, true));
  EXPECT_FALSE(needs_float_widening(texts({"a"}), true));

  EXPECT_EQ(int64_kernel_op(ArithOp::mod, i64s({1}), i64s({2})), ArithOp::mod);
  EXPECT_EQ(int64_kernel_op(std::nullopt, i64s({1}), i64s({2})), std::nullopt);
  EXPECT_EQ(int64_kernel_op(ArithOp::add, int_column_with_missing(), i64s({1, 2})), std::nullopt);
  EXPECT_EQ(int64_kernel_op(ArithOp::add, i64s({1}), f), std::nullopt);
}

TEST(OperandGates, PlainFloatPairs) {
  const Column a = f64s({1.0, std::nan("")});
  const Column i = i64s({1});
  EXPECT_TRUE(all_pairs_plain_float64({}));
  const ColumnPairEntry ok[] = {{"x", &a, &a}};
  EXPECT_TRUE(all_pairs_plain_float64(ok));
  const ColumnPairEntry one_sided[] = {{"x", &a, &a}, {"y", &a, nullptr}};
  EXPECT_FALSE(all_pairs_plain_float64(one_sided));
  const ColumnPairEntry ints[] = {{"x", &a, &i}};
  EXPECT_FALSE(all_pairs_plain_float64(ints));
}

TEST(OperandGates, RepeatTextAndOverflowTexts) {
  EXPECT_EQ(repeat_text("ab", 3), "ababab");
  EXPECT_EQ(repeat_text("ab", 0), "");
  EXPECT_EQ(repeat_text("", 1'000'000'000'000), "");
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  try {
    repeat_text("ab", huge);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(), "cannot allocate memory for a string repeated 18446744073709551615 times");
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }

  const std::pair<std::uint8_t, std::string> kinds[] = {
      {0, "OverflowError"},
      {1, "OutOfBoundsDatetime"},
      {2, "OutOfBoundsTimedelta"},
      {3, "ValueError: overflow in timedelta operation"},
      {4, "ZeroDivisionError"}};
  for (const auto& [kind, name] : kinds) {
    const FrameError e = int64_addition_overflow_error(OverflowReport{1, 2, "Timedelta::sub", kind});
    EXPECT_EQ(e.kind(), FrameError::Kind::CompatibilityRejected);
    EXPECT_EQ(e.text(), name + ": Overflow in int64 addition (Timedelta::sub)");
  }
  EXPECT_THROW(int64_addition_overflow_error(OverflowReport{0, 0, "x", 5}), qv::Panic);
}

TEST(OperandGates, PositionedFloatArithOverAlignmentVectors) {
  const Column l = columnar::column_from_f64_vec({1.0, 2.0});
  const Column r = columnar::column_from_f64_vec({10.0, std::nan("")});
  const Column out = columnar::positioned_f64_arith(l, r, std::vector<std::int64_t>{1, 0, -1},
                                                    std::vector<std::int64_t>{0, 1, 0}, ArithOp::add);
  const auto v = as_doubles(out);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 12.0);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_TRUE(std::isnan(v[2]));
  EXPECT_FALSE(columnar::validity_is_valid(out.validity(), 2));
  // 1 ** missing is still 1.
  const Column p = columnar::positioned_f64_arith(columnar::column_from_f64_vec({1.0}), r,
                                                  std::vector<std::int64_t>{0}, std::vector<std::int64_t>{-1},
                                                  ArithOp::pow);
  EXPECT_EQ(as_doubles(p), (std::vector<double>{1.0}));
  EXPECT_THROW(columnar::positioned_f64_arith(l, r, std::vector<std::int64_t>{-2}, std::vector<std::int64_t>{0},
                                              ArithOp::add),
               qv::Panic);
  EXPECT_THROW(columnar::positioned_f64_arith(l, r, std::vector<std::int64_t>{2}, std::vector<std::int64_t>{0},
                                              ArithOp::add),
               qv::Panic);
}

}  // namespace
}  // namespace qv::frame
