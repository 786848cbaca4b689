#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/select/select_dtypes.h"
#include "index/index.h"
#include "types/scalar_parse.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace select_dtypes_test_local {

using testing::ints;
using testing::names_of;
using testing::rejection_of;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using Names = std::vector<std::string>;

Column narrow(Column c, types::NarrowWidth w) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.narrow_width = w;
  return Column(std::move(parts));
}

Column texts(bool string_flag) {
  Column c = columnar::column_new(DType(DTypeKind::Utf8), {Scalar::utf8("x"), Scalar::utf8("y")});
  return string_flag ? columnar::column_with_utf8_flag(std::move(c)) : c;
}

// One column of each kind the selectors tell apart.
DataFrame mixed() {
  return testing::frame_of({
      {"i", ints({1, 2})},
      {"f", columnar::column_from_f64_vec({1.5, 2.0})},
      {"b", columnar::column_from_bool_vec({1, 0})},
      {"o", texts(false)},
      {"s", texts(true)},
      {"td", columnar::column_new(DType(DTypeKind::Timedelta64), {Scalar::timedelta64(1), Scalar::timedelta64(2)})},
      {"dt", columnar::column_from_datetime_vec({1, 2})},
      {"i32", narrow(ints({1, 2}), types::NarrowWidth::Int32)},
      {"n", columnar::column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null()})},
      {"bm", columnar::column_new(DType(DTypeKind::Bool), {Scalar::boolean(true), Scalar::null()})},
  });
}

TEST(SelectDtypes, Selection) {
  const DataFrame src = mixed();
  struct Case {
    Names include, exclude, want;
  };
  const std::vector<Case> cases{
      {{"number"}, {}, {"i", "f", "td", "i32", "n"}},
      {{"int64"}, {}, {"i", "n"}},
      {{"int32"}, {}, {"i32"}},
      {{"object"}, {}, {"o", "bm"}},
      {{"string"}, {}, {"s"}},
      {{"bool"}, {}, {"b"}},
      {{"integer"}, {}, {"i", "td", "i32", "n"}},
      {{"datetime"}, {}, {"dt"}},
      {{"m8[ns]", "f8"}, {}, {"f", "td"}},
      {{}, {"number", "object"}, {"b", "s", "dt"}},
      {{}, {}, {"i", "f", "b", "o", "s", "td", "dt", "i32", "n", "bm"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_of(frame_select_dtypes(src, c.include, c.exclude)), c.want) << c.include.size();
  }
}

TEST(SelectDtypes, NothingKeptKeepsTheRows) {
  DataFrame src = testing::frame_of({{"a", ints({1, 2, 3})}});
  src.index = index::index_new({types::IndexLabel::utf8("x"), types::IndexLabel::utf8("y"),
                                types::IndexLabel::utf8("z")});
  src.allows_duplicate_labels = false;
  const DataFrame out = frame_select_dtypes(src, {"c16"}, {});
  EXPECT_TRUE(names_of(out).empty());
  EXPECT_EQ(testing::index_texts(out.index), (Names{"x", "y", "z"}));
  EXPECT_FALSE(out.allows_duplicate_labels);
}

TEST(SelectDtypes, Refusals) {
  const DataFrame src = mixed();
  struct Case {
    Names include, exclude;
    std::string want;
  };
  const std::vector<Case> cases{
      {{"str"}, {}, "string dtypes are not allowed, use 'object' instead"},
      {{"int"}, {"U"}, "string dtypes are not allowed, use 'object' instead"},
      {{"zz"}, {"str"}, "data type 'zz' not understood"},  // include first
      {{"float", "bool"}, {"float64", "?"}, "include and exclude overlap on float64, bool"},
      {{"Int64"}, {"i8"}, "include and exclude overlap on int64"},
      {{"int32"}, {"int32"}, "include and exclude overlap on int32"},
      // Names without a canonical form compare as written.
      {{"floating"}, {"float64"}, "no error"},
      {{"number"}, {"integer"}, "no error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of([&] { frame_select_dtypes(src, c.include, c.exclude); }), c.want) << c.want;
  }
}

TEST(SelectDtypes, SelectorKindsAndCanonicalNames) {
  const auto kinds = dtype_selector_kinds({"number", "int", "bool", "c16"});
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0].kind, DTypeKind::Int64);
  EXPECT_EQ(kinds[2].kind, DTypeKind::Timedelta64);
  EXPECT_EQ(kinds[3].kind, DTypeKind::Bool);
  EXPECT_TRUE(dtype_kinds_of_selector("complex128").empty());
  EXPECT_EQ(canonical_selector_name("O"), "object");
  EXPECT_EQ(canonical_selector_name("M8[ns]"), "datetime64");
  EXPECT_EQ(canonical_selector_name("category"), "category");
  EXPECT_EQ(canonical_selector_name("<i4"), "int32");
  EXPECT_EQ(canonical_selector_name("Int8"), "int8");
  EXPECT_FALSE(column_matches_selector(ints({1}), "nonsense"));
  // A zoned datetime answers to no plain datetime name.
  Column zoned = columnar::column_with_dtype(columnar::column_from_datetime_vec({1}),
                                             types::DType::datetime64(std::string("UTC")));
  EXPECT_FALSE(column_matches_selector(zoned, "datetime64"));
  EXPECT_FALSE(column_matches_selector(zoned, "M8[ns]"));
}

}  // namespace select_dtypes_test_local
}  // namespace
}  // namespace qv::frame
