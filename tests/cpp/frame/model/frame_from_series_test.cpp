#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/model/frame_from_series.h"
#include "index/index_build.h"
#include "index/index_meta.h"

namespace qv::frame {
namespace {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Index int_index(std::vector<std::int64_t> v) {
  index::LabelVec labels;
  for (std::int64_t x : v) labels.push_back(IndexLabel::int64(x));
  return index::index_new(std::move(labels));
}

Series named(std::string name, Index idx, std::vector<Scalar> values) {
  return series_new_named(std::move(name), std::move(idx), columnar::column_from_scalars(std::move(values)));
}

std::vector<Scalar> column_of(const DataFrame& f, std::uint64_t pos) {
  auto v = columnar::column_values(*frame_column_at(f, pos));
  return {v.begin(), v.end()};
}

TEST(FrameFromNamedSeries, EmptyAndSingle) {
  DataFrame empty = frame_from_named_series({});
  EXPECT_EQ(frame_shape(empty), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));

  Index idx = int_index({4, 5});
  idx.set_name(index::label_name_from_str("rows"));
  std::vector<Series> one;
  one.push_back(named("a", idx, {Scalar::int64(1), Scalar::int64(2)}));
  DataFrame f = frame_from_named_series(std::move(one));
  EXPECT_EQ(f.index.id(), idx.id());
  EXPECT_EQ(f.index.name()->text, "rows");
  EXPECT_EQ(frame_column_names_owned(f), (NameList{"a"}));
}

TEST(FrameFromNamedSeries, LaterNamesakeWinsAtFirstPlace) {
  Index i1 = int_index({1, 2});
  Index i3 = int_index({1, 2});
  i3.set_name(index::label_name_from_str("third"));
  std::vector<Series> in;
  in.push_back(named("a", i1, {Scalar::int64(1), Scalar::int64(1)}));
  in.push_back(named("b", int_index({1, 2}), {Scalar::int64(2), Scalar::int64(2)}));
  in.push_back(named("a", i3, {Scalar::int64(3), Scalar::int64(3)}));
  DataFrame f = frame_from_named_series(std::move(in));
  EXPECT_EQ(frame_column_names_owned(f), (NameList{"a", "b"}));
  EXPECT_EQ(column_of(f, 0)[0].as_int64(), 3);
  // Equal indexes: the index comes from the Series that survives for the first column.
  ASSERT_TRUE(f.index.name().has_value());
  EXPECT_EQ(f.index.name()->text, "third");
}

TEST(FrameFromNamedSeries, SameTextDifferentLabelsAreRefused) {
  std::vector<Series> in;
  in.push_back(series_new(index::label_name_from_label(IndexLabel::int64(1)), int_index({0}),
                          columnar::column_from_scalars({Scalar::int64(1)})));
  in.push_back(named("1", int_index({0}), {Scalar::int64(2)}));
  try {
    frame_from_named_series(std::move(in));
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(),
              "a frame holding both the column labels Int64(1) and Utf8(\"1\") (they are keyed by the same text) is "
              "not supported by quorvin yet");
  }
}

TEST(FrameFromNamedSeries, TypedNameLabelIsKept) {
  std::vector<Series> in;
  in.push_back(series_new(index::label_name_from_label(IndexLabel::int64(7)), int_index({0}),
                          columnar::column_from_scalars({Scalar::int64(1)})));
  in.push_back(named("x", int_index({0}), {Scalar::int64(2)}));
  DataFrame f = frame_from_named_series(std::move(in));
  EXPECT_TRUE(types::label_eq(frame_column_label(f, "7"), IndexLabel::int64(7)));
  EXPECT_TRUE(types::label_eq(frame_column_label(f, "x"), IndexLabel::utf8("x")));
}

TEST(FrameFromNamedSeries, GathersOntoUnion) {
  std::vector<Series> in;
  in.push_back(named("p", int_index({1, 2}), {Scalar::int64(10), Scalar::int64(20)}));
  in.push_back(named("q", int_index({2, 3}), {Scalar::int64(30), Scalar::int64(40)}));
  in.push_back(named("r", int_index({3, 2, 1}), {Scalar::int64(5), Scalar::int64(6), Scalar::int64(7)}));
  in.push_back(named("t", int_index({1, 2}), {Scalar::boolean(true), Scalar::boolean(false)}));
  DataFrame f = frame_from_named_series(std::move(in));
  ASSERT_EQ(frame_row_count(f), 3u);
  std::vector<std::int64_t> rows;
  for (const IndexLabel& l : index::index_values_slice(f.index)) rows.push_back(l.as_int64());
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 2, 3}));

  // A missing row turns Int64 into Float64; a column that lacks no label stays Int64.
  EXPECT_EQ(columnar::column_dtype(*frame_column_at(f, 0)).kind(), DTypeKind::Float64);
  EXPECT_EQ(columnar::column_dtype(*frame_column_at(f, 1)).kind(), DTypeKind::Float64);
  EXPECT_EQ(columnar::column_dtype(*frame_column_at(f, 2)).kind(), DTypeKind::Int64);
  EXPECT_NE(columnar::column_dtype(*frame_column_at(f, 3)).kind(), DTypeKind::Float64);
  auto p = column_of(f, 0);
  EXPECT_EQ(p[1].as_f64(), 20.0);
  EXPECT_TRUE(p[2].is_missing());
  auto q = column_of(f, 1);
  EXPECT_TRUE(q[0].is_missing());
  EXPECT_EQ(q[2].as_f64(), 40.0);
  auto r = column_of(f, 2);
  EXPECT_EQ(r[0].as_int64(), 7);
  EXPECT_EQ(r[2].as_int64(), 5);
  EXPECT_TRUE(column_of(f, 3)[2].is_missing());
}

TEST(FrameFromNamedSeries, RepeatedLabelsThatDoNotLineUpFail) {
  // The union [1, 1, 2] repeats label 1, so gathering column a onto it multiplies its
  // rows; the frame constructor refuses the lengths instead of building a wrong frame.
  std::vector<Series> in;
  in.push_back(named("a", int_index({1, 1}), {Scalar::int64(1), Scalar::int64(2)}));
  in.push_back(named("b", int_index({1, 2}), {Scalar::int64(3), Scalar::int64(4)}));
  try {
    frame_from_named_series(std::move(in));
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
    EXPECT_EQ(e.index_len(), 3u);
  }
}

TEST(FrameFromNamedSeries, CategoricalIsDecoded) {
  Column codes = columnar::column_from_codes_and_categories({0, 1, -1}, {{Scalar::utf8("x"), Scalar::utf8("y")}});
  std::vector<Series> in;
  in.push_back(series_new_named("c", int_index({0, 1, 2}), std::move(codes)));
  DataFrame f = frame_from_named_series(std::move(in));
  const Column& c = *frame_column_at(f, 0);
  EXPECT_EQ(c.categories(), nullptr);
  auto v = column_of(f, 0);
  EXPECT_EQ(v[0].as_utf8(), "x");
  EXPECT_EQ(v[1].as_utf8(), "y");
  EXPECT_TRUE(v[2].is_missing());
}

}  // namespace
}  // namespace qv::frame
