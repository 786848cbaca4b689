#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_astype.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/error.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using testing::frame_of;
using testing::ints;

std::string rejected(const std::function<void()>& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text();
  }
  return "no error";
}
DTypeKind kind_at(const DataFrame& f, std::uint64_t j) { return frame_column_at(f, j)->dtype().kind(); }

TEST(FrameAstype, MappingChecksNamesInOrder) {
  const DataFrame f = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  using P = std::vector<std::pair<std::string, DType>>;
  EXPECT_EQ(rejected([&] { frame_astype_columns(f, P{{"a", DTypeKind::Float64}, {"a", DTypeKind::Float64}}); }),
            "duplicate astype selector: 'a'");
  EXPECT_EQ(rejected([&] { frame_astype_columns(f, P{{"zz", DTypeKind::Float64}}); }), "column 'zz' not found");
  EXPECT_EQ(rejected([&] {
              frame_astype_columns(f, P{{"zz", DTypeKind::Float64}, {"a", DTypeKind::Int64}, {"a", DTypeKind::Int64}});
            }),
            "column 'zz' not found");
  EXPECT_EQ(rejected([&] {
              frame_astype_columns(f, P{{"a", DTypeKind::Int64}, {"a", DTypeKind::Int64}, {"zz", DTypeKind::Int64}});
            }),
            "duplicate astype selector: 'a'");
}

TEST(FrameAstype, MappingCastsEveryNamesakeAndKeepsTheRest) {
  DataFrame f = frame_of({{"a", ints({1, 2})}, {"b", ints({5, 6})}, {"a", ints({3, 4})}});
  f.allows_duplicate_labels = false;
  DataFrame r = frame_astype_columns(f, {{"a", DTypeKind::Float64}});
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"a", "b", "a"}));
  EXPECT_EQ(kind_at(r, 0), DTypeKind::Float64);
  EXPECT_EQ(kind_at(r, 1), DTypeKind::Int64);
  EXPECT_EQ(kind_at(r, 2), DTypeKind::Float64);
  EXPECT_EQ(columnar::column_values(*frame_column_at(r, 2))[0].as_f64(), 3.0);
  EXPECT_FALSE(r.allows_duplicate_labels);
  EXPECT_EQ(kind_at(f, 0), DTypeKind::Int64);

  DataFrame same = frame_astype_columns(f, {});
  EXPECT_EQ(frame_column_names_owned(same), (NameList{"a", "b", "a"}));
  EXPECT_FALSE(same.allows_duplicate_labels);
}

TEST(FrameAstype, WholeFrameCastAndErrors) {
  DataFrame ranged = frame_from_store_with_labels(
      index::default_range_index(1), std::nullopt,
      column_store_from_parts(column_store_from_pairs({{"0", ints({1})}, {"1", ints({2})}})),
      column_labels_range(0, 2), std::nullopt);
  ranged = frame_with_column_range(std::move(ranged), index::RangeSpan{0, 2, 1});
  DataFrame r = frame_astype_all(ranged, DTypeKind::Float64);
  EXPECT_EQ(kind_at(r, 1), DTypeKind::Float64);
  ASSERT_TRUE(ranged.columns.range.has_value());
  ASSERT_TRUE(r.columns.range.has_value());
  EXPECT_EQ(r.columns.range->stop, 2);

  const DataFrame texts = frame_of({{"a", ints({1})}, {"t", columnar::column_from_scalars({Scalar::utf8("x")})}});
  EXPECT_THROW(frame_astype_all(texts, DTypeKind::Int64), qv::Error);
}

TEST(SeriesCast, PlainCategoricalAndSparse) {
  Series s = series_new_named("s", index::default_range_index(3),
                              columnar::column_from_scalars({Scalar::int64(3), Scalar::int64(1), Scalar::int64(3)}));
  s.sparse = SparseMeta{DTypeKind::Int64, Scalar::int64(0)};
  Series f = series_cast_to_dtype(s, DTypeKind::Float64);
  EXPECT_EQ(f.values.dtype().kind(), DTypeKind::Float64);
  EXPECT_FALSE(f.sparse.has_value());

  Series cat = series_cast_to_dtype(s, DTypeKind::Categorical);
  ASSERT_TRUE(cat.categorical.has_value());
  ASSERT_EQ(cat.categorical->categories.size(), 2u);
  EXPECT_EQ(cat.categorical->categories[0].as_int64(), 1);
  Series again = series_cast_to_dtype(cat, DTypeKind::Categorical);
  EXPECT_EQ(again.categorical->categories.size(), 2u);

  // Decoded through the categories: the values, not the codes, become floats.
  Series decoded = series_cast_to_dtype(cat, DTypeKind::Float64);
  auto v = columnar::column_values(decoded.values);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_f64(), 3.0);
  EXPECT_EQ(v[1].as_f64(), 1.0);
  EXPECT_FALSE(decoded.categorical.has_value());
}

TEST(SeriesCast, ZonedDatetimeTargetTakesThePlainCast) {
  Series s = series_new_named("s", index::default_range_index(1), columnar::column_from_datetime_vec({0}));
  Series r = series_cast_to_dtype(s, DType::datetime64("UTC"));
  EXPECT_EQ(r.values.dtype().kind(), DTypeKind::Datetime64);
  EXPECT_EQ(columnar::column_values(r.values)[0].as_datetime_ns(), 0);
}

}  // namespace
}  // namespace qv::frame
