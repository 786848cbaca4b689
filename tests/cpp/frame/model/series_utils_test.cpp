#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_utils.h"
#include "index/index_build.h"
#include "index/index_meta.h"

namespace qv::frame {
namespace {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Series of_values(std::vector<Scalar> values) {
  const std::size_t n = values.size();
  return series_new_named("s", index::default_range_index(n), columnar::column_from_scalars(std::move(values)));
}

Series categorical_xy() {
  Column codes = columnar::column_from_codes_and_categories({0, 1, -1}, {{Scalar::utf8("x"), Scalar::utf8("y")}});
  return series_new_named("c", index::default_range_index(3), std::move(codes));
}

TEST(SeriesUtils, DtypeAndName) {
  Series plain = of_values({Scalar::int64(1), Scalar::int64(2)});
  EXPECT_EQ(series_dtype(plain).kind(), DTypeKind::Int64);
  EXPECT_EQ(series_dtype_name(plain), "int64");
  EXPECT_EQ(series_count(of_values({Scalar::int64(1), Scalar::null()})), 1u);

  Series cat = categorical_xy();
  ASSERT_TRUE(cat.categorical.has_value());
  EXPECT_EQ(series_dtype(cat).kind(), DTypeKind::Categorical);
  EXPECT_EQ(series_dtype_name(cat), "category");

  // Sparse wins over categorical.
  cat.sparse = SparseMeta{types::DType(DTypeKind::Int64), Scalar::int64(0)};
  EXPECT_EQ(series_dtype(cat).kind(), DTypeKind::Sparse);
  EXPECT_EQ(series_dtype_name(cat), "Sparse[int64, 0]");
}

TEST(SeriesUtils, MonotonicityAndUniqueness) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t nat = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    std::vector<Scalar> values;
    bool inc, dec, unique;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true, true, true},
      {"one missing", {Scalar::null()}, true, true, true},
      {"ints with a tie", {Scalar::int64(1), Scalar::int64(1), Scalar::int64(2)}, true, false, false},
      {"ints falling", {Scalar::int64(3), Scalar::int64(2)}, false, true, true},
      {"float NaN", {Scalar::float64(1.0), Scalar::float64(nan), Scalar::float64(2.0)}, false, false, true},
      {"datetime NaT", {Scalar::datetime64(1), Scalar::datetime64(nat)}, false, false, true},
      {"texts", {Scalar::utf8("a"), Scalar::utf8("b")}, true, false, true},
      {"int and missing", {Scalar::int64(1), Scalar::int64(2), Scalar::null()}, false, false, true},
      {"two missing", {Scalar::int64(1), Scalar::null(), Scalar::null()}, false, false, false},
  };
  for (const Case& c : cases) {
    Series s = of_values(c.values);
    EXPECT_EQ(series_is_monotonic_increasing(s), c.inc) << c.what;
    EXPECT_EQ(series_is_monotonic_decreasing(s), c.dec) << c.what;
    EXPECT_EQ(series_is_unique(s), c.unique) << c.what;
  }
}

TEST(SeriesUtils, BuildersKeepTemplateNameAndIndex) {
  Series tmpl = of_values({Scalar::int64(1), Scalar::int64(2)});
  tmpl.index.set_name(index::label_name_from_str("rows"));

  Series s = series_with_values(tmpl, {Scalar::utf8("a"), Scalar::utf8("b")});
  EXPECT_EQ(s.name.text, "s");
  EXPECT_EQ(s.index.id(), tmpl.index.id());
  EXPECT_EQ(series_dtype_name(s), "object");
  EXPECT_THROW(series_with_values(tmpl, {Scalar::int64(1)}), FrameError);

  // A categorical template gives its metadata to the new values.
  Series cat = categorical_xy();
  Series re = series_with_index_and_values(cat, index::default_range_index(1),
                                           columnar::column_from_scalars({Scalar::utf8("y")}));
  EXPECT_EQ(series_dtype(re).kind(), DTypeKind::Categorical);
  ASSERT_TRUE(re.categorical.has_value());
  EXPECT_EQ(re.categorical->categories.size(), 2u);
}

TEST(SeriesUtils, FromLabelsLikeKeepsZoneOnlyForDatetimes) {
  Series tmpl = series_new_named("t", index::index_new({IndexLabel::datetime64(0)}),
                                 columnar::column_from_scalars({Scalar::int64(1)}));
  tmpl.index = index::index_with_tz(tmpl.index, std::string_view("UTC"));
  tmpl.index.set_name(index::label_name_from_str("when"));

  Series dt = series_from_labels_like(tmpl, {IndexLabel::datetime64(5)}, {Scalar::int64(7)});
  EXPECT_EQ(dt.index.tz(), std::optional<std::string>("UTC"));
  ASSERT_TRUE(dt.index.name().has_value());
  EXPECT_EQ(dt.index.name()->text, "when");

  // Integer labels cannot carry a zone: it is dropped, not reported.
  Series ints = series_from_labels_like(tmpl, {IndexLabel::int64(5)}, {Scalar::int64(7)});
  EXPECT_FALSE(ints.index.tz().has_value());
  EXPECT_EQ(ints.index.name()->text, "when");
}

TEST(SeriesUtils, DecodeCategories) {
  Series plain = series_decode_categories(categorical_xy());
  EXPECT_FALSE(plain.categorical.has_value());
  EXPECT_EQ(plain.name.text, "c");
  auto v = series_values(plain);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_utf8(), "x");
  EXPECT_EQ(v[1].as_utf8(), "y");
  EXPECT_TRUE(v[2].is_missing());

  // Metadata whose categories differ from the column's: values are looked up by value.
  Series swapped = categorical_xy();
  swapped.categorical->categories = {Scalar::utf8("y"), Scalar::utf8("z")};
  // The values are a view into the series: keep it alive while they are read.
  Series decoded = series_decode_categories(swapped);
  auto w = series_values(decoded);
  EXPECT_TRUE(w[0].is_missing());
  EXPECT_EQ(w[1].as_utf8(), "y");
  EXPECT_TRUE(w[2].is_missing());
}

}  // namespace
}  // namespace qv::frame
