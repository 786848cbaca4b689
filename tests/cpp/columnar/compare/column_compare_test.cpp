#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/compare/column_compare.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/constant_columns.h"
#include "columnar/gather/element_services.h"
#include "dot_kernel/cpu_features.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::columnar::testing::Path;
using qv::columnar::testing::PathTest;
using qv::columnar::testing::utf8_column;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::ScalarTag;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::types::kNaT;
constexpr int M = -1;  // a missing row in expected results

constexpr CompareOp kOps[] = {CompareOp::Gt, CompareOp::Lt, CompareOp::Eq,
                              CompareOp::Ne, CompareOp::Ge, CompareOp::Le};

// Row values of a boolean result: 0 / 1, or M where the row is missing.
std::vector<int> rows_of(const Column& c) {
  std::vector<int> out;
  const auto values = column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool valid = validity_is_valid(c.validity(), i) && values[i].is(ScalarTag::Bool);
    out.push_back(valid ? int(values[i].as_bool()) : M);
  }
  return out;
}

Column ints(std::vector<std::int64_t> v) { return column_from_i64_vec(std::move(v)); }

Column ints_masked(std::vector<std::int64_t> v, ValidityMask mask) {
  return Column(DType(DTypeKind::Int64), make_storage(I64NullableVec{.validity = mask, .data = std::move(v)}), mask);
}

// The same values as loose Scalars in an object column: only the general path takes it.
Column as_object(const Column& c) {
  const auto values = column_values(c);
  return column_object_from_scalars(std::vector<Scalar>(values.begin(), values.end()));
}

const char* op_name(CompareOp op) { return compare_op_method_name(op).data(); }

}  // namespace

// Runs each test under the AVX2 kernels and the portable loops. Outside the anonymous
// namespace: the test classes derived from it are not in one.
class ComparePaths : public PathTest {};

// ---- between columns ----

TEST_P(ComparePaths, FloatNanRowsAnswerFalseExceptNeWhateverTheirForm) {
  // The NaN row as a missing row of a NaN-coded buffer, as a value in a valid row, and
  // as a masked row of a nullable vector: the same answers and no missing rows.
  struct Form {
    const char* name;
    Column left;
    Column right;
  };
  std::vector<Form> forms;
  forms.push_back({"nan-coded", column_from_f64_vec({1, kNaN, 3}), column_from_f64_vec({1, kNaN, 2})});
  forms.push_back({"nan values", column_from_f64_values({1, kNaN, 3}), column_from_f64_values({1, kNaN, 2})});
  forms.push_back({"masked", column_from_f64_vec_with_validity({1, 7, 3}, mask_of({1, 0, 1})),
                   column_from_f64_vec_with_validity({1, 7, 2}, mask_of({1, 0, 1}))});
  forms.push_back({"mixed", column_from_f64_vec({1, kNaN, 3}),
                   column_from_f64_vec_with_validity({1, 7, 2}, mask_of({1, 0, 1}))});
  const std::vector<std::pair<CompareOp, std::vector<int>>> expect = {
      {CompareOp::Eq, {1, 0, 0}}, {CompareOp::Ne, {0, 1, 1}}, {CompareOp::Gt, {0, 0, 1}},
      {CompareOp::Lt, {0, 0, 0}}, {CompareOp::Ge, {1, 0, 1}}, {CompareOp::Le, {1, 0, 0}}};
  for (const Form& f : forms) {
    for (const auto& [op, rows] : expect) {
      const Column r = column_compare(f.left, f.right, op);
      EXPECT_EQ(r.dtype(), DType(DTypeKind::Bool)) << f.name;
      EXPECT_TRUE(validity_all_valid(r.validity())) << f.name << " " << op_name(op);
      EXPECT_EQ(rows_of(r), rows) << f.name << " " << op_name(op);
    }
  }
}

TEST_P(ComparePaths, IntegersMeetFloatsAsTheNearestFloatOnEitherSide) {
  const Column i = ints({1, 2, 3});
  const Column f = column_from_f64_vec({1.5, 2.0, 2.5});
  EXPECT_EQ(rows_of(column_compare(i, f, CompareOp::Lt)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare(f, i, CompareOp::Gt)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare(f, i, CompareOp::Le)), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(rows_of(column_compare(i, f, CompareOp::Ge)), (std::vector<int>{0, 1, 1}));
  // 2^53 + 1 rounds to 2^53.
  EXPECT_EQ(rows_of(column_compare(ints({9007199254740993}), column_from_f64_vec({9007199254740992.0}), CompareOp::Eq)),
            (std::vector<int>{1}));
  EXPECT_EQ(rows_of(column_compare(column_from_f64_vec({9007199254740992.0}), ints({9007199254740993}), CompareOp::Ne)),
            (std::vector<int>{0}));
  // With a mask on the integer side the values go through the converted vectors.
  const Column masked_i = column_compare(ints_masked({1, 5, 3}, mask_of({1, 0, 1})), f,
                                         CompareOp::Lt);
  EXPECT_EQ(rows_of(masked_i), (std::vector<int>{1, 0, 0}));
}

TEST_P(ComparePaths, TypedPathsAgreeWithTheGeneralPath) {
  // Every typed path must give what the Scalar path gives for the same values.
  std::vector<std::pair<Column, Column>> pairs;
  pairs.emplace_back(column_from_f64_vec({-0.0, 1, kNaN, kInf, -kInf, 2}), column_from_f64_vec({0.0, 1, 1, kInf, 3, kNaN}));
  pairs.emplace_back(ints({-5, 0, 7, INT64_MIN, INT64_MAX}), ints({-5, 1, 6, INT64_MAX, INT64_MIN}));
  pairs.emplace_back(ints({-5, 0, 7, 1, 2}), column_from_f64_vec({-5, 0.5, kNaN, kInf, -kInf}));
  pairs.emplace_back(column_from_bool_vec({0, 0, 1, 1}), column_from_bool_vec({0, 1, 0, 1}));
  pairs.emplace_back(column_from_bool_vec_with_validity({0, 0, 1, 1}, mask_of({1, 0, 1, 1})),
                     column_from_bool_vec({0, 1, 0, 1}));
  pairs.emplace_back(utf8_column({"", "a", "ab", "\xc3\xa9", "b"}), utf8_column({"a", "a", "a", "z", ""}));
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto& [a, b] = pairs[k];
    for (CompareOp op : kOps) {
      EXPECT_EQ(rows_of(column_compare(a, b, op)), rows_of(column_compare(as_object(a), as_object(b), op)))
          << "pair " << k << " " << op_name(op);
    }
  }
}

TEST(ColumnCompare, LengthMismatchAndEmptyColumns) {
  const Column r = column_compare(column_from_f64_vec({}), column_from_f64_vec({}), CompareOp::Eq);
  EXPECT_EQ(r.dtype(), DType(DTypeKind::Bool));
  EXPECT_EQ(column_len(r), 0u);
  try {
    column_compare(ints({1, 2, 3}), ints({1, 2, 3, 4}), CompareOp::Eq);
    FAIL() << "no error";
  } catch (const ColumnError& e) {
    EXPECT_EQ(e.kind(), ColumnError::Kind::LengthMismatch);
    EXPECT_STREQ(e.what(), "column length mismatch: left=3, right=4");
  }
  // The NaN-coded path may not hide a length difference either.
  EXPECT_THROW(column_compare(column_from_f64_vec({}), column_from_f64_vec({1.0}), CompareOp::Ne), ColumnError);
}

TEST(ColumnCompare, TextsCompareByBytesThenLength) {
  const Column a = utf8_column({"a", "ab", "B", "b"});
  const Column b = utf8_column({"b", "a", "b", "b"});
  EXPECT_EQ(rows_of(column_compare(a, b, CompareOp::Lt)), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(rows_of(column_compare(a, b, CompareOp::Eq)), (std::vector<int>{0, 0, 0, 1}));
  // A text buffer with its own mask: the missing row is false, true under Ne.
  const Column with_missing = column_from_utf8_parts({'a', 'x', 'b', 'b'}, {0, 1, 2, 3, 4}, mask_of({1, 0, 1, 1}));
  EXPECT_EQ(rows_of(column_compare(with_missing, b, CompareOp::Lt)), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(rows_of(column_compare(with_missing, b, CompareOp::Ne)), (std::vector<int>{1, 1, 0, 0}));
}

TEST(ColumnCompare, NatRowsOfDatetimesAreFalseExceptNe) {
  DType utc = DType::datetime64(std::string("UTC"));
  auto zoned = [&](std::vector<std::int64_t> ns) { return column_with_dtype(column_from_datetime_vec(std::move(ns)), utc); };
  // NaT held as a value in a valid row, and as a masked row of the nullable backing.
  const Column a = zoned({1, kNaT, 5, 9});
  const Column b = column_with_dtype(column_from_datetime_vec_with_validity({1, 2, 0, 9}, mask_of({1, 1, 0, 1})), utc);
  EXPECT_EQ(rows_of(column_compare(a, b, CompareOp::Eq)), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(rows_of(column_compare(a, b, CompareOp::Ne)), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(rows_of(column_compare(a, b, CompareOp::Ge)), (std::vector<int>{1, 0, 0, 1}));
  const Column td = column_from_timedelta_vec_with_validity({3, kNaT}, validity_new_all_valid(2));
  EXPECT_EQ(rows_of(column_compare(td, td, CompareOp::Le)), (std::vector<int>{1, 0}));
  // Different zones take the general path and still see the NaT.
  const Column naive = column_from_datetime_vec({1, 2, 3, 9});
  EXPECT_EQ(rows_of(column_compare(a, naive, CompareOp::Eq)), (std::vector<int>{1, 0, 0, 1}));
}

TEST(ColumnCompare, PeriodsFollowTheScalarRule) {
  using qv::types::PeriodFreq;
  using qv::types::PeriodFreqKind;
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const PeriodFreq daily{PeriodFreqKind::Daily, 0};
  auto periods = [](std::vector<std::int64_t> ordinals, PeriodFreq freq) {
    std::vector<Scalar> v;
    for (std::int64_t o : ordinals) v.push_back(Scalar::period(o, freq));
    return column_new(DType(DTypeKind::Period), std::move(v));
  };
  const Column a = periods({650, 651, kNaT, 7}, monthly);
  const Column b = periods({650, 650, 650, kNaT}, monthly);
  const Column b_daily = periods({650, 650, 650, kNaT}, daily);
  // Equal periods are equal under Eq as they are under Le and Ge; NaT rows answer only Ne.
  struct Case {
    CompareOp op;
    std::vector<int> want;
  };
  for (const Case& c : {Case{CompareOp::Eq, {1, 0, 0, 0}}, Case{CompareOp::Ne, {0, 1, 1, 1}},
                        Case{CompareOp::Le, {1, 0, 0, 0}}, Case{CompareOp::Ge, {1, 1, 0, 0}},
                        Case{CompareOp::Lt, {0, 0, 0, 0}}, Case{CompareOp::Gt, {0, 1, 0, 0}}}) {
    EXPECT_EQ(rows_of(column_compare(a, b, c.op)), c.want) << op_name(c.op);
    EXPECT_EQ(rows_of(column_compare(as_object(a), as_object(b), c.op)), c.want) << op_name(c.op);
    // Against one period: the same answers as the column of copies of it.
    const Column same = periods({650, 650, 650, 650}, monthly);
    EXPECT_EQ(rows_of(column_compare_scalar(a, Scalar::period(650, monthly), c.op)),
              rows_of(column_compare(a, same, c.op)))
        << op_name(c.op);
  }
  // Another frequency: present pairs are unequal and have no order.
  EXPECT_EQ(rows_of(column_compare(a, b_daily, CompareOp::Eq)), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(rows_of(column_compare(a, b_daily, CompareOp::Ne)), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(a, Scalar::period(650, daily), CompareOp::Eq)),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_THROW(column_compare(a, b_daily, CompareOp::Lt), qv::types::TypesError);
  // A NaT scalar of any frequency leaves every row false except under Ne.
  EXPECT_EQ(rows_of(column_compare_scalar(a, Scalar::period(kNaT, daily), CompareOp::Ne)),
            (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(a, Scalar::period(kNaT, daily), CompareOp::Le)),
            (std::vector<int>{0, 0, 0, 0}));
}

TEST(ColumnCompare, NullableInputsKeepTheirMissingRows) {
  const Column nullable = column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  const Column ones = ints({1, 1, 1});
  const Column r = column_compare(nullable, ones, CompareOp::Eq);
  EXPECT_EQ(r.dtype(), DType(DTypeKind::BoolNullable));
  EXPECT_EQ(rows_of(r), (std::vector<int>{1, M, 0}));
  EXPECT_EQ(column_compare(ones, nullable, CompareOp::Ne).dtype(), DType(DTypeKind::BoolNullable));

  const Column plain = column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  EXPECT_EQ(rows_of(column_compare(plain, ones, CompareOp::Eq)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare(plain, ones, CompareOp::Ne)), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(column_compare(plain, ones, CompareOp::Ne).dtype(), DType(DTypeKind::Bool));
}

TEST(ColumnCompare, UnlikeKindsAreUnequalAndHaveNoOrder) {
  const Column t = utf8_column({"1", "2"});
  const Column n = ints({1, 2});
  EXPECT_EQ(rows_of(column_compare(t, n, CompareOp::Eq)), (std::vector<int>{0, 0}));
  EXPECT_EQ(rows_of(column_compare(t, n, CompareOp::Ne)), (std::vector<int>{1, 1}));
  try {
    column_compare(t, n, CompareOp::Lt);
    FAIL() << "no error";
  } catch (const qv::types::TypesError& e) {
    EXPECT_EQ(e.kind(), qv::types::TypesError::Kind::NonNumericValue);
  }
  // A failure stops at the first row with no order, even after ordered rows.
  const Column mixed = column_object_from_scalars({Scalar::int64(0), Scalar::utf8("x")});
  EXPECT_THROW(column_compare(mixed, n, CompareOp::Gt), qv::types::TypesError);
}

TEST(ColumnCompare, InputsAreNotChanged) {
  const Column a = column_from_bool_vec_with_validity({1, 0, 1}, mask_of({1, 0, 1}));
  const Column b = column_from_bool_vec({1, 1, 1});
  column_compare(a, b, CompareOp::Ne);
  EXPECT_EQ(rows_of(a), (std::vector<int>{1, M, 1}));
  EXPECT_FALSE(validity_all_valid(a.validity()));
}

TEST_P(ComparePaths, KernelsTakeTheShorterLengthAndCheckRanges) {
  const std::vector<double> a{1, 2, 3, 4, 5};
  const std::vector<double> b{5, 4, 3};
  const auto r = compare_f64_pairs_arc(a, b, CompareOp::Lt);
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(f64_pairs_compare(a, b, 1, 3, CompareOp::Eq), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_THROW(f64_pairs_compare(a, b, 0, 4, CompareOp::Eq), qv::Panic);
  EXPECT_THROW(i64_pairs_compare(std::vector<std::int64_t>{1}, std::vector<std::int64_t>{1}, 1, 0, CompareOp::Eq),
               qv::Panic);
  EXPECT_EQ(compare_i64_scalar(std::vector<std::int64_t>{-1, 0, 1, INT64_MIN}, 0, CompareOp::Le),
            (std::vector<std::uint8_t>{1, 1, 0, 1}));
  EXPECT_TRUE(compare_i64_scalar({}, 0, CompareOp::Eq).empty());
}

TEST(ColumnCompare, BrokenTextOffsetsPanicInsteadOfReading) {
  // A text backing whose offsets run backwards or past its bytes.
  auto broken = [](std::vector<std::uint64_t> offsets) {
    const std::uint64_t rows = offsets.size() - 1;
    return Column(DType(DTypeKind::Utf8),
                  make_storage(Utf8NullableBuffer{.null_kind = NullKind::Null,
                                                  .bytes = share_vec(std::vector<char>{'a', 'b'}),
                                                  .offsets = share_vec(std::move(offsets)),
                                                  .validity = validity_new_all_valid(rows)}),
                  validity_new_all_valid(rows));
  };
  const Column other = utf8_column({"a", "b"});
  EXPECT_THROW(column_compare(broken({0, 2, 1}), other, CompareOp::Eq), qv::Panic);
  EXPECT_THROW(column_compare(broken({0, 1, 9}), other, CompareOp::Eq), qv::Panic);
  EXPECT_THROW(column_compare_scalar(broken({0, 2, 1}), Scalar::utf8("a"), CompareOp::Lt), qv::Panic);
}

// ---- against a scalar ----

TEST_P(ComparePaths, MissingScalarMakesEveryRowMissing) {
  const Column f = column_from_f64_vec({1, 2});
  const Column nullable = column_new(DType(DTypeKind::Float64Nullable), {Scalar::float64(1), Scalar::null()});
  for (const Scalar& missing : {Scalar::null(), Scalar::float64(kNaN), Scalar::null(NullKind::NaT)}) {
    for (CompareOp op : kOps) {
      const int want = op == CompareOp::Ne ? 1 : 0;
      EXPECT_EQ(rows_of(column_compare_scalar(f, missing, op)), (std::vector<int>{want, want})) << op_name(op);
      const Column r = column_compare_scalar(nullable, missing, op);
      EXPECT_EQ(r.dtype(), DType(DTypeKind::BoolNullable));
      EXPECT_EQ(rows_of(r), (std::vector<int>{M, M}));
    }
  }
}

TEST_P(ComparePaths, IntegersAgainstFractionsStayExact) {
  const Column v = ints({1, 2, 3});
  const std::vector<std::pair<CompareOp, std::vector<int>>> at_2_5 = {
      {CompareOp::Gt, {0, 0, 1}}, {CompareOp::Ge, {0, 0, 1}}, {CompareOp::Lt, {1, 1, 0}},
      {CompareOp::Le, {1, 1, 0}}, {CompareOp::Eq, {0, 0, 0}}, {CompareOp::Ne, {1, 1, 1}}};
  for (const auto& [op, rows] : at_2_5) {
    EXPECT_EQ(rows_of(column_compare_scalar(v, Scalar::float64(2.5), op)), rows) << op_name(op);
    EXPECT_EQ(rows_of(column_compare_scalar(v, Scalar::float64(2.0), op)),
              rows_of(column_compare_scalar(v, Scalar::int64(2), op)))
        << op_name(op);
    // Negative fractions round the other way.
    EXPECT_EQ(rows_of(column_compare_scalar(ints({-3, -2, -1}), Scalar::float64(-2.5), op)),
              rows_of(column_compare_scalar(column_from_f64_vec({-3, -2, -1}), Scalar::float64(-2.5), op)))
        << op_name(op);
  }
  // Beyond 2^53 (and at infinity) the integers are compared as floats.
  EXPECT_EQ(rows_of(column_compare_scalar(v, Scalar::float64(1e20), CompareOp::Lt)), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(v, Scalar::float64(-kInf), CompareOp::Gt)), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(ints({INT64_MAX}), Scalar::float64(9.2e18), CompareOp::Gt)),
            (std::vector<int>{1}));
}

TEST_P(ComparePaths, FloatColumnsAgainstNumbers) {
  // NaN values are false except under Ne, and nothing is missing.
  const Column f = column_from_f64_values({kNaN, 0.5, 1.0, 2.0});
  EXPECT_EQ(rows_of(column_compare_scalar(f, Scalar::float64(1.0), CompareOp::Ge)), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(f, Scalar::float64(1.0), CompareOp::Ne)), (std::vector<int>{1, 1, 0, 1}));
  // A Bool scalar compares as 1.0 / 0.0, on the NaN-coded and on the masked path.
  EXPECT_EQ(rows_of(column_compare_scalar(column_from_f64_vec({0, 1, kNaN}), Scalar::boolean(true), CompareOp::Eq)),
            (std::vector<int>{0, 1, 0}));
  const Column masked = column_from_f64_vec_with_validity({0, 1, 1}, mask_of({1, 1, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(masked, Scalar::boolean(false), CompareOp::Eq)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(masked, Scalar::int64(1), CompareOp::Ne)), (std::vector<int>{1, 0, 1}));
}

TEST_P(ComparePaths, ScalarTypedPathsAgreeWithTheGeneralPath) {
  const std::vector<Column> columns = {
      column_from_f64_vec({-0.0, 1, kNaN, kInf, -kInf, 2.5}),
      column_from_f64_vec_with_validity({1, 2, 3, 4}, mask_of({1, 0, 1, 1})),
      ints({-5, 0, 2, 3, INT64_MIN, INT64_MAX}),
      column_new(DType(DTypeKind::Int64), {Scalar::int64(2), Scalar::null(), Scalar::int64(-2)}),
      utf8_column({"", "a", "ab", "b", "ba"}),
  };
  const std::vector<Scalar> scalars = {Scalar::int64(2),     Scalar::float64(2.5), Scalar::float64(-0.0),
                                       Scalar::float64(kInf), Scalar::boolean(true), Scalar::utf8("b")};
  for (std::size_t k = 0; k < columns.size(); ++k) {
    for (const Scalar& s : scalars) {
      for (CompareOp op : kOps) {
        std::vector<int> typed, general;
        bool typed_threw = false, general_threw = false;
        try {
          typed = rows_of(column_compare_scalar(columns[k], s, op));
        } catch (const qv::Error&) {
          typed_threw = true;
        }
        try {
          general = rows_of(column_compare_scalar(as_object(columns[k]), s, op));
        } catch (const qv::Error&) {
          general_threw = true;
        }
        EXPECT_EQ(typed_threw, general_threw) << "column " << k << " " << qv::types::scalar_debug(s) << " " << op_name(op);
        EXPECT_EQ(typed, general) << "column " << k << " " << qv::types::scalar_debug(s) << " " << op_name(op);
      }
    }
  }
}

TEST(ColumnCompareScalar, TextsAndDatetimes) {
  const Column t = utf8_column({"a", "ab", "b", "ba"});
  EXPECT_EQ(rows_of(column_compare_scalar(t, Scalar::utf8("b"), CompareOp::Lt)), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(t, Scalar::utf8("b"), CompareOp::Eq)), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(t, Scalar::utf8("b"), CompareOp::Gt)), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(t, Scalar::int64(3), CompareOp::Eq)), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(t, Scalar::int64(3), CompareOp::Ne)), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_THROW(column_compare_scalar(t, Scalar::int64(3), CompareOp::Lt), qv::types::TypesError);
  EXPECT_THROW(column_compare_scalar(ints({1}), Scalar::utf8("3"), CompareOp::Lt), qv::types::TypesError);
  const Column nullable_text = column_from_utf8_parts({'a', 'b'}, {0, 1, 2}, mask_of({0, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(nullable_text, Scalar::utf8("b"), CompareOp::Ne)), (std::vector<int>{1, 0}));

  const Column dt = column_with_dtype(column_from_datetime_vec({10, kNaT, 30}), DType::datetime64(std::string("UTC")));
  EXPECT_EQ(rows_of(column_compare_scalar(dt, Scalar::datetime64(20), CompareOp::Lt)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(dt, Scalar::datetime64(20), CompareOp::Ne)), (std::vector<int>{1, 1, 1}));
  const Column td = column_from_timedelta_vec_with_validity({5, 7}, mask_of({1, 0}));
  EXPECT_EQ(rows_of(column_compare_scalar(td, Scalar::timedelta64(5), CompareOp::Le)), (std::vector<int>{1, 0}));
}

TEST(ColumnCompareScalar, NullableAndEmptyColumns) {
  const Column nullable = column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  const Column r = column_compare_scalar(nullable, Scalar::int64(1), CompareOp::Gt);
  EXPECT_EQ(r.dtype(), DType(DTypeKind::BoolNullable));
  EXPECT_EQ(rows_of(r), (std::vector<int>{0, M, 1}));
  const Column plain = column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  EXPECT_EQ(rows_of(column_compare_scalar(plain, Scalar::int64(1), CompareOp::Gt)), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(rows_of(column_compare_scalar(plain, Scalar::int64(1), CompareOp::Ne)), (std::vector<int>{0, 1, 1}));

  const std::vector<Column> empties = {column_from_f64_vec({}), ints({}), utf8_column({}), column_from_datetime_vec({}),
                                       column_object_from_scalars({})};
  for (const Column& e : empties) {
    for (const Scalar& s : {Scalar::int64(1), Scalar::float64(0.5), Scalar::utf8("a"), Scalar::datetime64(1), Scalar::null()}) {
      const Column out = column_compare_scalar(e, s, CompareOp::Eq);
      EXPECT_EQ(out.dtype(), DType(DTypeKind::Bool));
      EXPECT_EQ(column_len(out), 0u);
    }
  }
}

TEST(BoolColumnFillMissing, FillsRunsAndWordsAlike) {
  // Runs that cross word boundaries, in bit form and in run form.
  std::vector<std::uint8_t> bools(150, 1);
  WordVec words(word_count_for(150), ~0ULL);
  words[2] &= low_bits_mask(150 - 128);
  auto clear = [&](std::uint64_t r) { words[r >> 6] &= ~(1ULL << (r & 63)); };
  for (std::uint64_t r = 60; r < 70; ++r) clear(r);
  clear(0);
  clear(149);
  const Column bits = column_from_bool_vec_with_validity(bools, validity_from_words(words, 150));
  auto runs = std::make_shared<const NullRunList>(NullRunList{{0, 1}, {60, 10}, {149, 1}});
  const Column run_form = column_from_bool_vec_with_validity(bools, validity_with_runs(runs, 150));
  for (const Column* c : {&bits, &run_form}) {
    const Column f = bool_column_fill_missing(*c, false);
    EXPECT_TRUE(validity_all_valid(f.validity()));
    const auto v = rows_of(f);
    for (std::uint64_t r = 0; r < 150; ++r) {
      const bool missing = r == 0 || r == 149 || (r >= 60 && r < 70);
      EXPECT_EQ(v[r], missing ? 0 : 1) << r;
    }
  }
  // Nothing to fill: the same column back.
  const Column full = column_from_bool_vec({1, 0});
  EXPECT_EQ(bool_column_fill_missing(full, true).storage_ptr(), full.storage_ptr());
}

// ---- constant and shared float columns ----

TEST(ConstantColumns, ValuesMasksAndFiniteFlags) {
  const Column nan = column_from_constant_f64(3, kNaN);
  EXPECT_EQ(validity_count_valid(nan.validity()), 0u);
  const Column inf = column_from_constant_f64(3, kInf);
  EXPECT_TRUE(validity_all_valid(inf.validity()));
  EXPECT_EQ(column_finite_hint(inf), FiniteHint::NotFinite);
  EXPECT_EQ(column_finite_hint(column_from_constant_f64(2, 1.5)), FiniteHint::Finite);
  EXPECT_EQ(column_len(column_from_constant_f64(0, 1.5)), 0u);
  EXPECT_EQ(column_from_constant_f64(0, 1.5).dtype(), DType(DTypeKind::Float64));

  const Column t = column_from_constant_bool(true, 0);
  EXPECT_EQ(t.dtype(), DType(DTypeKind::Bool));
  EXPECT_EQ(column_len(t), 0u);
  EXPECT_EQ(rows_of(column_from_constant_bool(false, 2)), (std::vector<int>{0, 0}));
  const Column i = column_from_constant_i64(-7, 3);
  ASSERT_TRUE(column_i64_slice(i));
  EXPECT_EQ(std::vector<std::int64_t>(column_i64_slice(i)->begin(), column_i64_slice(i)->end()),
            (std::vector<std::int64_t>{-7, -7, -7}));

  auto arr = share_vec(std::vector<double>{1.0, kNaN, kInf});
  const Column s = column_from_shared_f64(arr);
  EXPECT_EQ(s.storage().get_if<F64Buffer>()->data, arr);  // not copied
  EXPECT_TRUE(validity_is_valid(s.validity(), 0));
  EXPECT_FALSE(validity_is_valid(s.validity(), 1));
  EXPECT_TRUE(validity_is_valid(s.validity(), 2));
  EXPECT_EQ(column_finite_hint(s), FiniteHint::NotFinite);
  const Column fin = column_from_shared_f64(share_vec(std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(validity_all_valid(fin.validity()));
  EXPECT_EQ(column_finite_hint(fin), FiniteHint::Finite);
  const Column only_inf = column_from_shared_f64(share_vec(std::vector<double>{kInf}));
  EXPECT_TRUE(validity_all_valid(only_inf.validity()));
  EXPECT_EQ(column_finite_hint(only_inf), FiniteHint::NotFinite);
}

INSTANTIATE_TEST_SUITE_P(Compare, ComparePaths, ::testing::Values(Path::Avx2, Path::Portable),
                         [](const auto& info) { return info.param == Path::Avx2 ? "Avx2" : "Portable"; });
