#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "frame/model/column_convert.h"
#include "frame/reductions/column_bytes.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using types::DTypeKind;
using types::IndexLabel;
using types::NarrowWidth;
using types::Scalar;
using testing::frame_of;
using testing::ints;
using testing::objects;

std::vector<Scalar> values_at(const DataFrame& f, std::uint64_t j) {
  const Column* c = frame_column_at(f, j);
  if (c == nullptr) return {};
  auto v = columnar::column_values(*c);
  return {v.begin(), v.end()};
}
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text();
  } catch (const qv::Error& e) {
    return "other: " + e.message();
  }
  return "no error";
}

// Two columns named a with different data, and b between them.
DataFrame duplicate_names() { return frame_of({{"a", ints({1, 2})}, {"b", ints({5, 6})}, {"a", ints({3, 4})}}); }

TEST(ColumnConvert, ArrayKindByNameConvertsEveryNamesake) {
  const DataFrame f = duplicate_names();
  DataFrame r = frame_column_to_array_kind(f, "a", static_cast<std::uint8_t>(NarrowWidth::Int8), 0);
  ASSERT_EQ(frame_column_names_owned(r), (NameList{"a", "b", "a"}));
  EXPECT_EQ(frame_column_at(r, 0)->narrow_width(), NarrowWidth::Int8);
  EXPECT_FALSE(frame_column_at(r, 1)->narrow_width().has_value());
  EXPECT_EQ(frame_column_at(r, 2)->narrow_width(), NarrowWidth::Int8);
  EXPECT_EQ(values_at(r, 0)[0].as_int64(), 1);
  EXPECT_EQ(values_at(r, 2)[0].as_int64(), 3);
  EXPECT_FALSE(frame_column_at(f, 0)->narrow_width().has_value());

  EXPECT_EQ(error_text([&] { frame_column_to_array_kind(f, "zz", 0, 0); }), "column 'zz' not found");

  DataFrame all = frame_columns_to_array_kind(f, static_cast<std::uint8_t>(NarrowWidth::UInt16), 1);
  for (std::uint64_t j = 0; j < 3; ++j) EXPECT_EQ(frame_column_at(all, j)->narrow_width(), NarrowWidth::UInt16);
  EXPECT_EQ(values_at(all, 2)[1].as_int64(), 4);
}

TEST(ColumnConvert, FirstFailingColumnDecides) {
  const DataFrame f = frame_of({{"a", ints({1})},
                                {"b", ints({2})},
                                {"c", columnar::column_from_datetime_vec({0})},
                                {"d", ints({3})},
                                {"e", columnar::column_from_datetime_vec({0})}});
  EXPECT_THROW(frame_columns_to_array_kind(f, 0, 0), columnar::ColumnError);
}

TEST(ColumnConvert, InferAndConvertWorkPerPosition) {
  const DataFrame f = frame_of({{"a", objects({Scalar::int64(1), Scalar::int64(2)})},
                                {"b", objects({Scalar::utf8("x"), Scalar::utf8("y")})},
                                {"a", objects({Scalar::float64(1.5), Scalar::null()})}});
  DataFrame inferred = frame_infer_objects(f);
  EXPECT_EQ(frame_column_at(inferred, 0)->dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(frame_column_at(inferred, 1)->dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(frame_column_at(inferred, 2)->dtype().kind(), DTypeKind::Float64);
  EXPECT_EQ(values_at(inferred, 2)[0].as_f64(), 1.5);
  EXPECT_EQ(values_at(inferred, 0)[1].as_int64(), 2);

  DataFrame converted = frame_convert_dtypes(f, ConvertDtypesFlags{}.to_word());
  ASSERT_EQ(frame_column_names_owned(converted), (NameList{"a", "b", "a"}));
  EXPECT_EQ(frame_column_at(converted, 0)->dtype().kind(), DTypeKind::Int64Nullable);
  EXPECT_TRUE(frame_column_at(converted, 1)->utf8_flag());
  EXPECT_EQ(frame_column_at(converted, 2)->dtype().kind(), DTypeKind::Float64Nullable);
  EXPECT_EQ(values_at(converted, 2)[0].as_f64(), 1.5);
}

TEST(ColumnConvert, ConvertKeepsColumnOrder) {
  DataFrame f = frame_of({{"z", ints({1})}, {"a", ints({2})}, {"m", ints({3})}});
  f.allows_duplicate_labels = false;
  DataFrame r = frame_convert_dtypes(f, ConvertDtypesFlags{}.to_word());
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"z", "a", "m"}));
  EXPECT_EQ(values_at(r, 0)[0].as_int64(), 1);
  EXPECT_EQ(values_at(r, 2)[0].as_int64(), 3);
  EXPECT_FALSE(r.allows_duplicate_labels);
  EXPECT_FALSE(frame_columns_to_array_kind(f, 0, 0).allows_duplicate_labels);
}

TEST(MemoryUsage, IndexAndColumns) {
  DataFrame f = frame_of({{"x", ints({1, 2, 3})}, {"x", objects({Scalar::utf8("ab"), Scalar::utf8("c"), Scalar::utf8("")})}});
  Series with_index = frame_memory_usage_series(f, true, false);
  auto v = columnar::column_values(with_index.values);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_int64(), 24);
  EXPECT_EQ(v[1].as_int64(), 24);
  EXPECT_EQ(v[2].as_int64(), 24);
  // Deep counts the text bytes of the second x, not the first x's bytes again.
  Series deep = frame_memory_usage_series(f, false, true);
  auto d = columnar::column_values(deep.values);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].as_int64(), 24);
  EXPECT_EQ(d[1].as_int64(), 3);

  DataFrame labelled = f;
  labelled.index = index::index_new({IndexLabel::utf8("ab"), IndexLabel::boolean(true), IndexLabel::float64(1.5)});
  EXPECT_EQ(columnar::column_values(frame_memory_usage_series(labelled, true, true).values)[0].as_int64(), 11);
  EXPECT_EQ(columnar::column_values(frame_memory_usage_series(labelled, true, false).values)[0].as_int64(), 17);
}

TEST(MemoryUsage, BytesPerRowByWidthAndMask) {
  const Column masked = columnar::column_astype(ints({1, 2, 3}), types::DType(DTypeKind::Int64Nullable));
  const Column flags = columnar::column_astype(ints({1, 0}), types::DType(DTypeKind::BoolNullable));
  const Column intervals = columnar::column_from_scalars(
      {Scalar::interval(0.0, 1.0, types::IntervalClosed::Right), Scalar::interval(1.0, 2.0, types::IntervalClosed::Right)});
  const Column narrow = column_to_array_kind(ints({1, 2, 3}), 1, 0);  // int16
  const Column narrow_masked = column_to_array_kind(ints({1, 2, 3}), 1, 1);  // Int16
  EXPECT_EQ(column_nbytes(masked, false), 27u);
  EXPECT_EQ(column_nbytes(flags, false), 4u);
  EXPECT_EQ(column_nbytes(intervals, false), 48u);
  EXPECT_EQ(column_nbytes(narrow, false), 6u);
  EXPECT_EQ(column_nbytes(narrow_masked, false), 9u);
  EXPECT_EQ(column_nbytes(ints({}), true), 0u);
}

}  // namespace
}  // namespace qv::frame
