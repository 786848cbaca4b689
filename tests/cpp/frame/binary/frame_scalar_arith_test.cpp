#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/binary/frame_arith.h"
#include "frame/binary/frame_maps.h"
#include "frame/binary/series_arith.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame_scalar_test_support.h"
#include "index/index_build.h"
#include "index/index_edit.h"
#include "index/label_name.h"

namespace qv::frame {
namespace {

using testing::doubles_at;
using testing::FrameWorkers;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::kind_at;
using testing::same_doubles;
using types::DTypeKind;
using types::Scalar;

Column arith_floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column arith_int_gaps(std::vector<std::optional<std::int64_t>> v) {
  std::vector<Scalar> s;
  for (auto x : v) s.push_back(x ? Scalar::int64(*x) : Scalar::null());
  return columnar::column_from_scalars(std::move(s));
}

// a: Int64, b: Float64, with a named column axis and duplicate labels refused.
DataFrame arith_numbers_frame() {
  DataFrame f = frame_of({{"a", ints({1, 4, -3})}, {"b", arith_floats({0.5, 4.0, -3.0})}});
  f.columns.name = index::label_name_from_str("axis");
  f.allows_duplicate_labels = false;
  return f;
}

TEST(FrameScalarArith, IntegerScalarKeepsIntegerColumns) {
  const DataFrame f = arith_numbers_frame();
  const DataFrame sum = frame_scalar_arith(f, Scalar::int64(2), ArithOp::add, false);
  EXPECT_EQ(kind_at(sum, 0), DTypeKind::Int64);
  EXPECT_EQ(testing::column_values(sum, 0), (std::vector<std::int64_t>{3, 6, -1}));
  EXPECT_TRUE(same_doubles(doubles_at(sum, 1), {2.5, 6.0, -1.0}));
  EXPECT_EQ(sum.columns.name->text, "axis");
  EXPECT_FALSE(sum.allows_duplicate_labels);
  EXPECT_EQ(frame_column_names_owned(sum), (NameList{"a", "b"}));
  // Division and a float scalar take the float route.
  const DataFrame quotient = frame_scalar_arith(f, Scalar::int64(2), ArithOp::div, false);
  EXPECT_EQ(kind_at(quotient, 0), DTypeKind::Float64);
  EXPECT_TRUE(same_doubles(doubles_at(quotient, 0), {0.5, 2.0, -1.5}));
  EXPECT_EQ(kind_at(frame_scalar_arith(f, Scalar::float64(2.0), ArithOp::add, false), 0), DTypeKind::Float64);
  // Integer powers use the integer kernels, their refusal of negative exponents included.
  EXPECT_EQ(testing::column_values(frame_scalar_arith(f, Scalar::int64(2), ArithOp::pow, false), 0),
            (std::vector<std::int64_t>{1, 16, 9}));
  EXPECT_NE(testing::error_of([&] { frame_scalar_arith(f, Scalar::int64(-1), ArithOp::pow, false); })
                .find("Integers to negative integer powers are not allowed"),
            std::string::npos);
}

// frame op 2 against 2 op frame, for the integer and the float route.
TEST(FrameScalarArith, ReflectedOperandStandsOnTheLeft) {
  const DataFrame f = arith_numbers_frame();
  struct Case {
    ArithOp op;
    Scalar x;
    bool reversed;
    std::vector<double> a, b;
    DTypeKind a_kind;
  };
  const std::vector<Case> cases{
      {ArithOp::sub, Scalar::int64(2), false, {-1, 2, -5}, {-1.5, 2, -5}, DTypeKind::Int64},
      {ArithOp::sub, Scalar::int64(2), true, {1, -2, 5}, {1.5, -2, 5}, DTypeKind::Int64},
      {ArithOp::sub, Scalar::float64(2), true, {1, -2, 5}, {1.5, -2, 5}, DTypeKind::Float64},
      {ArithOp::div, Scalar::int64(2), true, {2, 0.5, -2.0 / 3}, {4, 0.5, -2.0 / 3}, DTypeKind::Float64},
      {ArithOp::floordiv, Scalar::int64(7), false, {0, 0, -1}, {0, 0, -1}, DTypeKind::Int64},
      {ArithOp::floordiv, Scalar::int64(7), true, {7, 1, -3}, {14, 1, -3}, DTypeKind::Int64},
      {ArithOp::mod, Scalar::float64(3), false, {1, 1, 0}, {0.5, 1, 0}, DTypeKind::Float64},
      {ArithOp::mod, Scalar::float64(3), true, {0, 3, -0.0}, {0, 3, -0.0}, DTypeKind::Float64},
      {ArithOp::pow, Scalar::float64(2), true, {2, 16, 0.125}, {std::sqrt(2.0), 16, 0.125}, DTypeKind::Float64},
      {ArithOp::pow, Scalar::float64(2), false, {1, 16, 9}, {0.25, 16, 9}, DTypeKind::Float64},
  };
  for (const auto& c : cases) {
    const DataFrame r = frame_scalar_arith(f, c.x, c.op, c.reversed);
    EXPECT_TRUE(same_doubles(doubles_at(r, 0), c.a)) << static_cast<int>(c.op) << " " << c.reversed;
    EXPECT_TRUE(same_doubles(doubles_at(r, 1), c.b)) << static_cast<int>(c.op) << " " << c.reversed;
    EXPECT_EQ(kind_at(r, 0), c.a_kind);
  }
}

TEST(FrameScalarArith, ColumnWithAMissingValueTakesTheFloatRoute) {
  const DataFrame f = frame_of({{"a", ints({1, 2})}, {"g", arith_int_gaps({1, std::nullopt})}, {"c", ints({5, 6})}});
  const DataFrame r = frame_scalar_arith(f, Scalar::int64(10), ArithOp::mul, false);
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"a", "g", "c"}));
  EXPECT_EQ(kind_at(r, 0), DTypeKind::Int64);
  EXPECT_EQ(kind_at(r, 1), DTypeKind::Float64);
  EXPECT_EQ(kind_at(r, 2), DTypeKind::Int64);
  EXPECT_EQ(testing::column_values(r, 2), (std::vector<std::int64_t>{50, 60}));
  EXPECT_TRUE(same_doubles(doubles_at(r, 1), {10, kNaN}));
  // Repeated labels keep their own columns, by position.
  const DataFrame twice = frame_of({{"p", arith_int_gaps({1, std::nullopt})}, {"p", ints({3, 4})}});
  const DataFrame t = frame_scalar_arith(twice, Scalar::int64(1), ArithOp::add, true);
  EXPECT_TRUE(same_doubles(doubles_at(t, 0), {2, kNaN}));
  EXPECT_EQ(testing::column_values(t, 1), (std::vector<std::int64_t>{4, 5}));
}

TEST(FrameScalarArith, BoolColumnsBecomeFloatBeforeArithmetic) {
  const DataFrame f = frame_of({{"flag", columnar::column_from_bool_vec({1, 0})}, {"n", ints({1, 2})}});
  const DataFrame r = frame_float_scalar_arith(f, ArithOp::add, 1.0, false, true);
  EXPECT_EQ(kind_at(r, 0), DTypeKind::Float64);
  EXPECT_TRUE(same_doubles(doubles_at(r, 0), {2.0, 1.0}));
  EXPECT_TRUE(same_doubles(doubles_at(r, 1), {2.0, 3.0}));
}

TEST(FrameScalarArith, ReflectedPowerOfMissingRows) {
  const DataFrame f = frame_of({{"v", arith_floats({2.0, kNaN})}, {"i", arith_int_gaps({3, std::nullopt})}});
  // 1 ** missing is 1, 2 ** missing stays missing.
  const DataFrame one = frame_float_scalar_arith(f, ArithOp::pow, 1.0, true, true);
  EXPECT_TRUE(same_doubles(doubles_at(one, 0), {1, 1}));
  EXPECT_TRUE(same_doubles(doubles_at(one, 1), {1, 1}));
  const DataFrame two = frame_float_scalar_arith(f, ArithOp::pow, 2.0, true, true);
  EXPECT_TRUE(same_doubles(doubles_at(two, 0), {4, kNaN}));
  EXPECT_TRUE(same_doubles(doubles_at(two, 1), {8, kNaN}));
}

TEST(FrameScalarArith, TextColumnSkipsTheNumericFastPath) {
  const DataFrame f = frame_of({{"x", arith_floats({1.0})}, {"s", columnar::column_from_scalars({Scalar::utf8("t")})}});
  const std::string refused = testing::error_of([&] { frame_float_scalar_arith(f, ArithOp::add, 1.0, false, true); });
  EXPECT_NE(refused.find("has non-numeric dtype"), std::string::npos) << refused;
}

TEST(FrameScalarArith, ParallelFloatRoutesMatchSerial) {
  // 2 x 1,572,864 cells reach the column-parallel gate of arithmetic with a float.
  std::vector<double> v(1572864);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 5 == 0 ? kNaN : static_cast<double>(i % 1000) - 499.5;
  const DataFrame g = frame_of({{"x", arith_floats(v)}, {"y", arith_floats(std::vector<double>(v.rbegin(), v.rend()))}});
  for (ArithOp op : {ArithOp::div, ArithOp::mod}) {
    for (bool reversed : {false, true}) {
      const DataFrame serial = [&] {
        FrameWorkers one(1);
        return frame_float_scalar_arith(g, op, 3.0, reversed, true);
      }();
      FrameWorkers eight(8);
      const DataFrame parallel = frame_float_scalar_arith(g, op, 3.0, reversed, true);
      for (std::uint64_t j = 0; j < 2; ++j)
        EXPECT_TRUE(testing::same_float_column(*frame_column_at(serial, j), *frame_column_at(parallel, j)))
            << static_cast<int>(op) << " " << reversed;
    }
  }
}

TEST(FrameScalarArith, IntegerColumnsOfTheIntegerRouteRunInParallel) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (int c = 0; c < 4; ++c) {
    std::vector<std::int64_t> v(5000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int64_t>(i) * (c + 1) - 2000;
    pairs.emplace_back("c" + std::to_string(c), c == 2 ? arith_floats(std::vector<double>(5000, 1.5)) : ints(std::move(v)));
  }
  const DataFrame f = frame_of(std::move(pairs));
  const DataFrame serial = [&] {
    FrameWorkers one(1);
    return frame_scalar_arith(f, Scalar::int64(-7), ArithOp::mod, false);
  }();
  FrameWorkers eight(8);
  const DataFrame parallel = frame_scalar_arith(f, Scalar::int64(-7), ArithOp::mod, false);
  for (std::uint64_t j = 0; j < 4; ++j) {
    EXPECT_EQ(kind_at(parallel, j), j == 2 ? DTypeKind::Float64 : DTypeKind::Int64);
    EXPECT_TRUE(same_doubles(doubles_at(serial, j), doubles_at(parallel, j)));
  }
  EXPECT_EQ(testing::column_values(parallel, 0)[0], -5);  // the remainder takes the divisor's sign
}

// ---- frame with a Series ----

Series arith_labelled_series(std::vector<std::string> labels, std::vector<Scalar> values, std::string name = "") {
  std::vector<types::IndexLabel> l;
  for (auto& s : labels) l.push_back(types::IndexLabel::utf8(std::move(s)));
  return series_from_vectors(std::move(name), std::move(l), std::move(values));
}

TEST(FrameSeriesArith, RepeatedLabelsThatNeedAligningAreRefused) {
  const DataFrame twice = frame_of({{"p", ints({1})}, {"p", ints({2})}});
  const Series other = arith_labelled_series({"p", "q"}, {Scalar::int64(1), Scalar::int64(2)});
  const std::string refused = testing::error_of([&] { frame_series_arith(twice, other, ArithOp::add, 1, false); });
  EXPECT_NE(refused.find("cannot reindex on an axis with duplicate labels"), std::string::npos) << refused;
  const Series repeated = arith_labelled_series({"q", "q"}, {Scalar::int64(1), Scalar::int64(2)});
  EXPECT_NE(testing::error_of([&] { frame_series_arith(arith_numbers_frame(), repeated, ArithOp::add, 1, false); })
                .find("duplicate labels"),
            std::string::npos);
  EXPECT_NE(testing::error_of([&] { frame_series_arith(arith_numbers_frame(), repeated, ArithOp::add, 2, false); }), "no error");
}

TEST(FrameSeriesArith, AlongTheColumns) {
  const DataFrame f = arith_numbers_frame();
  // Same labels: position by position, labels and metadata kept.
  const DataFrame same = frame_series_arith(f, arith_labelled_series({"a", "b"}, {Scalar::int64(10), Scalar::int64(100)}),
                                            ArithOp::sub, 1, false);
  EXPECT_EQ(frame_column_names_owned(same), (NameList{"a", "b"}));
  EXPECT_TRUE(same_doubles(doubles_at(same, 0), {-9, -6, -13}));
  EXPECT_TRUE(same_doubles(doubles_at(same, 1), {-99.5, -96, -103}));
  EXPECT_EQ(same.columns.name->text, "axis");
  const DataFrame reversed = frame_series_arith(f, arith_labelled_series({"a", "b"}, {Scalar::int64(10), Scalar::int64(100)}),
                                                ArithOp::sub, 1, true);
  EXPECT_TRUE(same_doubles(doubles_at(reversed, 0), {9, 6, 13}));
  // Other order: the sorted union; a label the frame lacks gives an all-missing column.
  const DataFrame other = frame_series_arith(
      f, arith_labelled_series({"z", "b", "a"}, {Scalar::int64(1), Scalar::int64(100), Scalar::float64(kNaN)}, "axis"),
      ArithOp::add, 1, false);
  EXPECT_EQ(frame_column_names_owned(other), (NameList{"a", "b", "z"}));
  EXPECT_TRUE(same_doubles(doubles_at(other, 0), {kNaN, kNaN, kNaN}));
  EXPECT_TRUE(same_doubles(doubles_at(other, 1), {100.5, 104, 97}));
  EXPECT_TRUE(same_doubles(doubles_at(other, 2), {kNaN, kNaN, kNaN}));
  ASSERT_TRUE(other.columns.name.has_value());
  EXPECT_EQ(other.columns.name->text, "axis");
  const DataFrame unnamed = frame_series_arith(f, arith_labelled_series({"b", "a"}, {Scalar::int64(1), Scalar::int64(2)}),
                                               ArithOp::add, 1, false);
  EXPECT_FALSE(unnamed.columns.name.has_value());
  EXPECT_TRUE(same_doubles(doubles_at(unnamed, 0), {3, 6, -1}));
}

TEST(FrameSeriesArith, AlongTheRows) {
  const DataFrame f = frame_set_row_index(frame_of({{"a", ints({1, 2})}, {"b", arith_floats({10, 20})}}),
                                          index::index_from_strings({"y", "x"}));
  const Series by_row = arith_labelled_series({"x", "y"}, {Scalar::int64(100), Scalar::int64(200)});
  const DataFrame r = frame_series_arith(f, by_row, ArithOp::sub, 0, false);
  std::vector<std::string> rows;
  for (const auto& l : index::index_values_slice(r.index)) rows.push_back(types::label_to_string(l));
  EXPECT_EQ(rows, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(same_doubles(doubles_at(r, 0), {2 - 100, 1 - 200}));
  EXPECT_TRUE(same_doubles(doubles_at(r, 1), {20 - 100, 10 - 200}));
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"a", "b"}));
  const DataFrame rev = frame_series_arith(f, by_row, ArithOp::sub, 0, true);
  EXPECT_TRUE(same_doubles(doubles_at(rev, 0), {98, 199}));
}

TEST(FrameScalarArith, TextColumnWithTextScalarUsesThePairRules) {
  const DataFrame f = frame_of({{"s", columnar::column_from_scalars({Scalar::utf8("a"), Scalar::utf8("b")})}});
  const DataFrame r = frame_scalar_arith(f, Scalar::utf8("z"), ArithOp::add, false);
  EXPECT_EQ(columnar::column_values(*frame_column_at(r, 0))[1].as_utf8(), "bz");
  const DataFrame l = frame_scalar_arith(f, Scalar::utf8("z"), ArithOp::add, true);
  EXPECT_EQ(columnar::column_values(*frame_column_at(l, 0))[1].as_utf8(), "zb");
}

}  // namespace
}  // namespace qv::frame
