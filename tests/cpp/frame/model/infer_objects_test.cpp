#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/cast/narrow_cast.h"
#include "frame/model/infer_objects.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;
using testing::objects;

Column typed(std::vector<Scalar> v) { return columnar::column_from_scalars(std::move(v)); }

TEST(InferObjects, OneKindBecomesTyped) {
  struct Case {
    std::vector<Scalar> values;
    std::optional<DTypeKind> expected;  // none: no change
  };
  const std::vector<Case> cases = {
      {{Scalar::int64(1), Scalar::int64(2), Scalar::int64(3)}, DTypeKind::Int64},
      {{Scalar::int64(1), Scalar::null(), Scalar::int64(3)}, DTypeKind::Float64},
      {{Scalar::int64(1), Scalar::float64(2.5)}, DTypeKind::Float64},
      {{Scalar::boolean(true), Scalar::boolean(false)}, DTypeKind::Bool},
      {{Scalar::boolean(true), Scalar::null()}, std::nullopt},
      {{Scalar::datetime64(0), Scalar::datetime64(5), Scalar::null(types::NullKind::NaT)}, DTypeKind::Datetime64},
      {{Scalar::timedelta64(7), Scalar::null()}, DTypeKind::Timedelta64},
      {{Scalar::int64(1), Scalar::utf8("a")}, std::nullopt},
      {{Scalar::null(), Scalar::null()}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::optional<Column> got = column_infer_objects(objects(cases[i].values));
    ASSERT_EQ(got.has_value(), cases[i].expected.has_value()) << "case " << i;
    if (got) {
      EXPECT_EQ(got->dtype().kind(), *cases[i].expected) << "case " << i;
    }
  }
  std::optional<Column> with_nan = column_infer_objects(objects({Scalar::int64(1), Scalar::null()}));
  ASSERT_TRUE(with_nan);
  EXPECT_TRUE(columnar::column_values(*with_nan)[1].is_missing());
  EXPECT_EQ(columnar::column_values(*with_nan)[0].as_f64(), 1.0);
  // Typed columns are never re-inferred.
  EXPECT_FALSE(column_infer_objects(typed({Scalar::int64(1)})));
}

ConvertDtypesFlags all_on() { return ConvertDtypesFlags{}; }

TEST(ConvertDtypes, NullableTargets) {
  ConvertDtypesFlags no_float = all_on();
  no_float.convert_floating = false;
  ConvertDtypesFlags no_bool = all_on();
  no_bool.convert_boolean = false;
  ConvertDtypesFlags no_string = all_on();
  no_string.convert_string = false;
  struct Case {
    Column column;
    ConvertDtypesFlags flags;
    DTypeKind expected;
    bool utf8_flag = false;
  };
  const std::vector<Case> cases = {
      {typed({Scalar::float64(1.0), Scalar::float64(2.0)}), all_on(), DTypeKind::Int64Nullable},
      {typed({Scalar::float64(1.5), Scalar::float64(2.0)}), all_on(), DTypeKind::Float64Nullable},
      {typed({Scalar::float64(1.5), Scalar::float64(2.0)}), no_float, DTypeKind::Float64},
      {typed({Scalar::int64(1), Scalar::int64(2)}), all_on(), DTypeKind::Int64Nullable},
      {typed({Scalar::boolean(true), Scalar::boolean(false)}), all_on(), DTypeKind::BoolNullable},
      {typed({Scalar::boolean(true), Scalar::boolean(false)}), no_bool, DTypeKind::Int64Nullable},
      {objects({Scalar::utf8("x"), Scalar::utf8("y")}), all_on(), DTypeKind::Utf8, true},
      {objects({Scalar::utf8("x"), Scalar::utf8("y")}), no_string, DTypeKind::Utf8, false},
      {objects({Scalar::int64(1), Scalar::null()}), all_on(), DTypeKind::Int64Nullable},
      {objects({Scalar::boolean(true), Scalar::null()}), all_on(), DTypeKind::BoolNullable},
      {objects({Scalar::null(), Scalar::null()}), all_on(), DTypeKind::Utf8, false},
      {typed({Scalar::datetime64(1)}), all_on(), DTypeKind::Datetime64},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Column got = column_convert_dtypes(cases[i].column, cases[i].flags);
    EXPECT_EQ(got.dtype().kind(), cases[i].expected) << "case " << i;
    EXPECT_EQ(got.utf8_flag(), cases[i].utf8_flag) << "case " << i;
  }
}

TEST(ConvertDtypes, KeepsNarrowWidthAndFlagWord) {
  Column int8 = columnar::column_cast_narrow(typed({Scalar::int64(1), Scalar::int64(2)}), NarrowWidth::Int8, false);
  Column got = column_convert_dtypes(int8, all_on());
  EXPECT_EQ(got.dtype().kind(), DTypeKind::Int64Nullable);
  EXPECT_EQ(got.narrow_width(), NarrowWidth::Int8);

  ConvertDtypesFlags f{true, false, true, false, true};
  EXPECT_EQ(f.to_word(), 0x0100010001u);
  ConvertDtypesFlags back = ConvertDtypesFlags::from_word(f.to_word());
  EXPECT_TRUE(back.infer_objects && !back.convert_string && back.convert_integer && !back.convert_boolean &&
              back.convert_floating);
}

TEST(ConvertDtypes, SeriesKeepIndexAndName) {
  Series s = series_new_named("s", index::default_range_index(2), objects({Scalar::int64(4), Scalar::int64(5)}));
  Series inferred = series_infer_objects(s);
  EXPECT_EQ(inferred.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(index::index_len(inferred.index), 2u);
  EXPECT_EQ(index::label_name_into_text(inferred.name), "s");
  EXPECT_EQ(s.values.dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(series_convert_dtypes(s, all_on()).values.dtype().kind(), DTypeKind::Int64Nullable);
}

}  // namespace
}  // namespace qv::frame
