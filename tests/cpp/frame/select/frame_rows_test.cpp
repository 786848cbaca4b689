#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/select/frame_rows.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace frame_rows_test_local {

using testing::ints;
using testing::rejection_of;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using types::ScalarTag;
using Texts = std::vector<std::string>;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_new(types::DType(DTypeKind::Utf8), std::move(s));
}

std::string name_text(const Series& s) { return s.name.label ? types::label_to_string(*s.name.label) : s.name.text; }

TEST(FrameRowAsSeries, DtypeOfTheRow) {
  struct Case {
    DataFrame frame;
    DTypeKind want;
    std::vector<ScalarTag> tags;
  };
  const std::vector<Case> cases{
      {testing::frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}), DTypeKind::Int64, {ScalarTag::Int64, ScalarTag::Int64}},
      {testing::frame_of({{"a", ints({1, 2})}, {"b", floats({0.5, 1.5})}}), DTypeKind::Float64,
       {ScalarTag::Float64, ScalarTag::Float64}},
      {testing::frame_of({{"a", ints({1, 2})}, {"b", texts({"x", "y"})}}), DTypeKind::Utf8,
       {ScalarTag::Int64, ScalarTag::Utf8}},
      // One object column of mixed values: kept as they are, never turned into texts.
      {testing::frame_of({{"a", testing::objects({Scalar::int64(1), Scalar::utf8("u")})},
                          {"b", testing::objects({Scalar::boolean(true), Scalar::utf8("v")})}}),
       DTypeKind::Utf8, {ScalarTag::Int64, ScalarTag::Bool}},
  };
  for (const Case& c : cases) {
    const Series s = frame_row_as_series(c.frame, 0);
    EXPECT_EQ(s.values.dtype().kind(), c.want);
    const auto values = columnar::column_values(s.values);
    ASSERT_EQ(values.size(), c.tags.size());
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(values[k].tag(), c.tags[k]) << k;
    EXPECT_EQ(testing::index_texts(s.index), (Texts{"a", "b"}));
  }
}

TEST(FrameRowAsSeries, NamesAndIndexes) {
  DataFrame f = testing::frame_of({{"0", ints({1, 2, 3})}, {"1", ints({4, 5, 6})}, {"2", ints({7, 8, 9})}});
  EXPECT_EQ(name_text(frame_row_as_series(f, 2)), "2");
  f.index = index::index_new({IndexLabel::utf8("p"), IndexLabel::utf8("q"), IndexLabel::utf8("r")});
  EXPECT_EQ(name_text(frame_row_as_series(f, 2)), "r");

  f.columns = column_labels_range(0, 3);
  f.columns.range = index::RangeSpan{0, 3, 1};
  const Series ranged = frame_row_as_series(f, 1);
  ASSERT_TRUE(ranged.index.range_span().has_value());
  EXPECT_EQ(ranged.index.range_span()->stop, 3);
  EXPECT_EQ(columnar::column_values(ranged.values)[2].as_int64(), 8);

  DataFrame multi = testing::frame_of({{"a", ints({1})}, {"b", ints({2})}});
  multi.column_multiindex =
      index::multiindex_from_arrays({{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::int64(1), IndexLabel::int64(2)}});
  EXPECT_NE(frame_row_as_series(multi, 0).index.row_multiindex(), nullptr);

  EXPECT_EQ(rejection_of([&] { frame_row_as_series(f, 3); }), "row 3 out of bounds");
}

TEST(FrameItertuples, RowsInOrder) {
  DataFrame f = testing::frame_of({{"a", ints({1, 2})}, {"b", texts({"x", "y"})}});
  const auto rows = frame_itertuples_rows(f);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].label.as_int64(), 1);
  EXPECT_EQ(rows[1].values[0].as_int64(), 2);
  EXPECT_EQ(rows[1].values[1].as_utf8(), "y");

  EXPECT_TRUE(frame_itertuples_rows(testing::frame_of({{"a", ints({})}})).empty());
  DataFrame no_columns = frame_from_column_map(index::default_range_index(2), ColumnMap{});
  const auto bare = frame_itertuples_rows(no_columns);
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_TRUE(bare[0].values.empty());
}

TEST(FrameSqueeze, Axes) {
  DataFrame one = testing::frame_of({{"a", ints({7})}});
  one.index = index::index_new({IndexLabel::utf8("r")});
  const auto rows = frame_squeeze(one, 0);
  ASSERT_TRUE(std::holds_alternative<Series>(rows));
  EXPECT_EQ(name_text(std::get<Series>(rows)), "r");
  EXPECT_EQ(testing::first(std::get<Series>(rows).values), 7);
  const auto cols = frame_squeeze(one, 1);
  ASSERT_TRUE(std::holds_alternative<Series>(cols));
  EXPECT_EQ(name_text(std::get<Series>(cols)), "a");
  EXPECT_EQ(testing::index_texts(std::get<Series>(cols).index), (Texts{"r"}));

  const DataFrame square = testing::frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}});
  for (std::int64_t axis : {0, 1, 2}) EXPECT_TRUE(std::holds_alternative<DataFrame>(frame_squeeze(square, axis)));
  EXPECT_TRUE(std::holds_alternative<DataFrame>(frame_squeeze(one, 2)));
}

TEST(FrameSqueeze, RepeatedNamesReadEachPosition) {
  // Two columns named alike: each value comes from its own column.
  DataFrame twins = testing::frame_of({{"a", ints({1})}, {"a", ints({2})}});
  const Series row = std::get<Series>(frame_squeeze(twins, 0));
  const auto values = columnar::column_values(row.values);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].as_int64(), 1);
  EXPECT_EQ(values[1].as_int64(), 2);
  // One column name but two columns is no single column.
  EXPECT_TRUE(std::holds_alternative<DataFrame>(frame_squeeze(twins, 1)));

  // Typed column labels stay typed.
  DataFrame ranged = testing::frame_of({{"0", ints({5})}, {"1", ints({6})}});
  ranged.columns = column_labels_range(0, 2);
  const Series typed = std::get<Series>(frame_squeeze(ranged, 0));
  EXPECT_EQ(index::index_values_slice(typed.index)[1].as_int64(), 1);
}

}  // namespace frame_rows_test_local
}  // namespace
}  // namespace qv::frame
