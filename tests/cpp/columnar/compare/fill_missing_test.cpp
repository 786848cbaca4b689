#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/gather/element_services.h"
#include "columnar/compare/fill_missing.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::columnar::testing::mask_of;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::ScalarTag;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::types::kNaT;

std::vector<std::string> debug_rows(const Column& c) {
  std::vector<std::string> out;
  const auto values = column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i)
    out.push_back(validity_is_valid(c.validity(), i) ? qv::types::scalar_debug(values[i]) : "missing");
  return out;
}

std::vector<double> f64_rows(const Column& c) {
  std::vector<double> out;
  for (const Scalar& v : column_values(c)) out.push_back(v.is(ScalarTag::Float64) ? v.as_f64() : kNaN);
  return out;
}

}  // namespace

TEST(FillMissing, Float64FormsGiveTheSameFilledValues) {
  // The missing row as a NaN-coded row, as a NaN value in a valid row, as a masked row
  // holding another value, and in a run-form mask; also past a word of 64 missing rows.
  std::vector<std::pair<const char*, Column>> forms;
  forms.emplace_back("nan-coded", column_from_f64_vec({1, kNaN, 3}));
  forms.emplace_back("nan value", column_from_f64_values({1, kNaN, 3}));
  forms.emplace_back("masked", column_from_f64_vec_with_validity({1, 9, 3}, mask_of({1, 0, 1})));
  auto runs = std::make_shared<const NullRunList>(NullRunList{{1, 1}});
  forms.emplace_back("runs", column_from_f64_vec_with_validity({1, 9, 3}, validity_with_runs(runs, 3)));
  for (const auto& [name, c] : forms) {
    const Column f = column_fill_missing(c, Scalar::float64(0.0));
    EXPECT_EQ(f.dtype(), DType(DTypeKind::Float64)) << name;
    EXPECT_TRUE(validity_all_valid(f.validity())) << name;
    EXPECT_EQ(f64_rows(f), (std::vector<double>{1, 0, 3})) << name;
  }
  // Whole words of missing rows, then a mixed word.
  std::vector<double> values(130, 2.0);
  WordVec words{0, 0, 0b10};
  const Column wide = column_from_f64_vec_with_validity(values, validity_from_words(words, 130));
  const auto filled = f64_rows(column_fill_missing(wide, Scalar::int64(7)));
  for (std::size_t i = 0; i < 130; ++i) EXPECT_EQ(filled[i], i == 129 ? 2.0 : 7.0) << i;
}

TEST(FillMissing, NothingToFillAndInfiniteFills) {
  const Column c = column_from_f64_vec({1.5, 2.5});
  const Column f = column_fill_missing(c, Scalar::float64(0.0));
  EXPECT_EQ(f64_rows(f), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(f.storage().get_if<F64Buffer>()->data, c.storage().get_if<F64Buffer>()->data);  // no new buffer
  // An infinite fill takes the general path and still lands in the missing rows.
  const Column inf = column_fill_missing(column_from_f64_vec({kNaN, 1.0}), Scalar::float64(kInf));
  EXPECT_EQ(f64_rows(inf), (std::vector<double>{kInf, 1.0}));
  EXPECT_TRUE(validity_all_valid(inf.validity()));
  // A NaN fill leaves the rows missing.
  const Column nan = column_fill_missing(column_from_f64_vec({kNaN, 1.0}), Scalar::float64(kNaN));
  EXPECT_FALSE(validity_is_valid(nan.validity(), 0));
}

TEST(FillMissing, IntegersBoolsTextsAndDatetimes) {
  const Column i = column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null(), Scalar::int64(3)});
  const Column fi = column_fill_missing(i, Scalar::int64(0));
  EXPECT_EQ(fi.dtype(), DType(DTypeKind::Int64));
  EXPECT_EQ(debug_rows(fi), (std::vector<std::string>{"Int64(1)", "Int64(0)", "Int64(3)"}));
  // The fill converts to the column's dtype first; one that does not convert is refused.
  EXPECT_EQ(debug_rows(column_fill_missing(i, Scalar::float64(4.0)))[1], "Int64(4)");
  EXPECT_THROW(column_fill_missing(i, Scalar::utf8("four")), qv::types::TypesError);

  const Column b = column_from_bool_vec_with_validity({1, 0, 0}, mask_of({1, 0, 1}));
  EXPECT_EQ(debug_rows(column_fill_missing(b, Scalar::boolean(true))),
            (std::vector<std::string>{"Bool(true)", "Bool(true)", "Bool(false)"}));
  // The nullable dtype survives the typed path.
  const Column bn = column_with_dtype(b, DType(DTypeKind::BoolNullable));
  EXPECT_EQ(column_fill_missing(bn, Scalar::boolean(false)).dtype(), DType(DTypeKind::BoolNullable));

  const Column t = column_from_utf8_parts({'a', 'z', 'c'}, {0, 1, 2, 3}, mask_of({1, 0, 1}));
  const Column ft = column_fill_missing(t, Scalar::utf8("xy"));
  EXPECT_EQ(ft.dtype(), DType(DTypeKind::Utf8));
  EXPECT_EQ(debug_rows(ft), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"xy\")", "Utf8(\"c\")"}));

  // NaT held as a value counts as missing too; the zone is kept.
  const DType utc = DType::datetime64(std::string("UTC"));
  const Column dt = column_with_dtype(column_from_datetime_vec_with_validity({kNaT, 5, 0}, mask_of({1, 1, 0})), utc);
  const Column fdt = column_fill_missing(dt, Scalar::datetime64(100));
  EXPECT_EQ(fdt.dtype(), utc);
  EXPECT_EQ(debug_rows(fdt), (std::vector<std::string>{"Datetime64(100)", "Datetime64(5)", "Datetime64(100)"}));
  const Column td = column_from_timedelta_vec_with_validity({kNaT, 5}, mask_of({1, 1}));
  EXPECT_EQ(debug_rows(column_fill_missing(td, Scalar::timedelta64(-1))),
            (std::vector<std::string>{"Timedelta64(-1)", "Timedelta64(5)"}));
}

TEST(FillMissing, NullColumnsTakeTheirDtypeFromTheFill) {
  const Column n = column_new(DType(DTypeKind::Null), {Scalar::null(), Scalar::null()});
  struct Case {
    Scalar fill;
    DTypeKind kind;
  };
  const std::vector<Case> cases = {
      {Scalar::int64(7), DTypeKind::Int64},      {Scalar::utf8("x"), DTypeKind::Utf8},
      {Scalar::float64(kNaN), DTypeKind::Null},  {Scalar::float64(1.5), DTypeKind::Float64},
      {Scalar::boolean(true), DTypeKind::Bool},  {Scalar::null(), DTypeKind::Null},
      {Scalar::datetime64(kNaT), DTypeKind::Null}, {Scalar::timedelta64(3), DTypeKind::Timedelta64},
  };
  for (const Case& c : cases) {
    const Column f = column_fill_missing(n, c.fill);
    EXPECT_EQ(f.dtype().kind(), c.kind) << qv::types::scalar_debug(c.fill);
    EXPECT_EQ(column_len(f), 2u);
  }
  EXPECT_EQ(debug_rows(column_fill_missing(n, Scalar::int64(7))), (std::vector<std::string>{"Int64(7)", "Int64(7)"}));
  EXPECT_EQ(column_fill_missing(n, Scalar::datetime64(1)).dtype(), DType::datetime64());
}

TEST(FillMissing, Utf8FlagKeptOnlyForTextOrMissingFills) {
  const Column t = column_with_utf8_flag(column_from_utf8_parts({'a', 'b'}, {0, 1, 2}, mask_of({1, 0})));
  ASSERT_TRUE(t.utf8_flag());
  EXPECT_TRUE(column_fill_missing(t, Scalar::utf8("x")).utf8_flag());
  EXPECT_TRUE(column_fill_missing(t, Scalar::null()).utf8_flag());
  // A number converts to text for the column, but the result loses the flag.
  const Column by_number = column_fill_missing(t, Scalar::int64(3));
  EXPECT_EQ(by_number.dtype(), DType(DTypeKind::Utf8));
  EXPECT_FALSE(by_number.utf8_flag());
}

TEST(FillMissing, EmptyColumnsAndUnchangedInputs) {
  for (const Column& e : {column_from_f64_vec({}), column_from_i64_vec({}), column_from_bool_vec({}),
                          column_new(DType(DTypeKind::Utf8), {})}) {
    const Column f = column_fill_missing(e, Scalar::int64(0));
    EXPECT_EQ(f.dtype(), e.dtype());
    EXPECT_EQ(column_len(f), 0u);
  }
  const Column i = column_new(DType(DTypeKind::Int64), {Scalar::null(), Scalar::int64(2)});
  column_fill_missing(i, Scalar::int64(9));
  EXPECT_EQ(debug_rows(i), (std::vector<std::string>{"missing", "Int64(2)"}));
}

TEST(FillMissing, RowLoopsTreatRowsPastTheMaskAsMissing) {
  EXPECT_EQ(bool_fill_missing(std::vector<std::uint8_t>{1, 1, 1}, mask_of({1, 0}), false),
            (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(ns_fill_missing(std::vector<std::int64_t>{1, kNaT, 3, 4}, mask_of({1, 1, 0}), 0),
            (std::vector<std::int64_t>{1, 0, 0, 0}));
}
