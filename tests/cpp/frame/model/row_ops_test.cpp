#include <gtest/gtest.h>

#include <functional>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"
#include "frame/select/reindex_rows.h"

namespace qv::frame {
namespace {

using types::IndexLabel;
using types::Scalar;
using testing::column_values;
using testing::error_of;
using testing::ints;

constexpr std::string_view kGate = "compatibility gate rejected operation: ";
std::string gate(std::string_view text) { return std::string(kGate) + std::string(text); }

// Rows labelled 10, 20, 30; columns a = 1, 2, 3, b = 4, 5, 6, a = 7, 8, 9.
DataFrame abc() {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back("a", ints({1, 2, 3}));
  pairs.emplace_back("b", ints({4, 5, 6}));
  pairs.emplace_back("a", ints({7, 8, 9}));
  return frame_from_store(index::index_from_int64_vec({10, 20, 30}), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), {"a", "b", "a"}, std::nullopt);
}

MultiIndex rows_mi(std::vector<std::string> top) {
  index::LabelVec a;
  for (auto& t : top) a.push_back(IndexLabel::utf8(t));
  return index::multiindex_from_arrays({a});
}

TEST(SetRowIndex, LengthDuplicatesAndMultiIndex) {
  DataFrame f = abc();
  f.row_multiindex = rows_mi({"x", "y", "z"});
  try {
    frame_set_row_index(f, index::default_range_index(4));
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
    EXPECT_EQ(e.index_len(), 4u);
    EXPECT_EQ(e.column_len(), 3u);
  }
  Index repeating = index::index_from_int64_vec({1, 1, 2});
  repeating.set_row_multiindex(std::make_shared<const MultiIndex>(rows_mi({"p", "q", "r"})));
  DataFrame g = frame_set_row_index(f, repeating);
  EXPECT_FALSE(g.row_multiindex.has_value());
  EXPECT_EQ(g.index.row_multiindex(), nullptr);
  EXPECT_EQ(column_values(g, 2), (std::vector<std::int64_t>{7, 8, 9}));

  f.allows_duplicate_labels = false;
  EXPECT_EQ(error_of([&] { frame_set_row_index(f, repeating); }), gate("set_axis: duplicate labels are present"));
}

TEST(FrameTake, PositionsAndAxes) {
  const DataFrame f = abc();
  DataFrame last = frame_take(f, std::vector<std::int64_t>{-1, 0}, 0);
  EXPECT_EQ(column_values(last, 1), (std::vector<std::int64_t>{6, 4}));
  EXPECT_EQ(index::index_values_slice(last.index)[0].as_int64(), 30);
  EXPECT_EQ(frame_column_names_owned(last), (NameList{"a", "b", "a"}));

  DataFrame cols = frame_take(f, std::vector<std::int64_t>{2, -3}, 1);
  EXPECT_EQ(frame_column_names_owned(cols), (NameList{"a", "a"}));
  EXPECT_EQ(column_values(cols, 0), (std::vector<std::int64_t>{7, 8, 9}));
  EXPECT_EQ(column_values(cols, 1), (std::vector<std::int64_t>{1, 2, 3}));

  struct Case {
    std::vector<std::int64_t> positions;
    std::int64_t axis;
    std::string text;
  };
  const std::vector<Case> cases{
      {{3}, 0, "take: index 3 out of bounds for axis 0 with size 3"},
      {{0, -4}, 0, "take: index -4 out of bounds for axis 0 with size 3"},
      {{3}, 1, "take: index 3 out of bounds for axis 1 with size 3"},
      {{0}, 2, "take: axis must be 0 or 1 (got 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { frame_take(f, c.positions, c.axis); }), gate(c.text));
}

TEST(FrameTake, RowsKeepTheRowMultiIndex) {
  DataFrame f = abc();
  f.row_multiindex = rows_mi({"x", "y", "z"});
  DataFrame t = frame_take(f, std::vector<std::int64_t>{2, 2}, 0);
  ASSERT_TRUE(t.row_multiindex.has_value());
  EXPECT_EQ(index::multiindex_height(*t.row_multiindex), 2u);
  EXPECT_EQ(types::label_to_string(t.row_multiindex->levels[0][1]), "z");
}

TEST(PositionalAccess, RowColumnAndCell) {
  const DataFrame f = abc();
  Series row = frame_row_series(f, -1);
  EXPECT_EQ(row.name.label->as_int64(), 30);
  EXPECT_EQ(index::index_len(row.index), 3u);
  EXPECT_EQ(columnar::column_scalar_at(row.values, 2)->as_int64(), 9);

  Series col = frame_column_series_at(f, 1);
  EXPECT_EQ(col.name.text, "b");
  EXPECT_EQ(columnar::column_scalar_at(col.values, 0)->as_int64(), 4);

  EXPECT_EQ(frame_iat(f, 0, -1).as_int64(), 7);
  EXPECT_EQ(frame_at(f, IndexLabel::int64(20), "a").as_int64(), 2);  // a repeated name reads its first column

  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const DataFrame empty = frame_from_store(index::default_range_index(0), std::nullopt, empty_eager_parts(), {},
                                           std::nullopt);
  const std::vector<Case> cases{
      {[&] { frame_row_series(empty, -1); }, "iloc position -1 out of bounds for length 0"},
      {[&] { frame_row_series(f, 3); }, "iloc position 3 out of bounds for length 3"},
      {[&] { frame_column_series_at(f, 3); }, "column position 3 out of range"},
      {[&] { frame_iat(f, 3, 0); }, "DataFrame.iat: row position 3 out of bounds for length 3"},
      {[&] { frame_iat(f, 0, -4); }, "DataFrame.iat: column position -4 out of bounds for width 3"},
      {[&] { frame_at(f, IndexLabel::int64(5), "a"); }, "DataFrame.at: label Int64(5) not found in index"},
      {[&] { frame_at(f, IndexLabel::int64(10), "zz"); }, "DataFrame.at: column zz not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), gate(c.text));
}

TEST(FrameReindex, AbsentLabelsGiveMissingRows) {
  const DataFrame f = abc();
  DataFrame r = reindex::frame_reindex_labels(f, {IndexLabel::int64(30), IndexLabel::int64(99)});
  EXPECT_EQ(frame_shape(r), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
  // An absent label widens Int64 columns to Float64.
  EXPECT_EQ(frame_iat(r, 0, 2).as_f64(), 9.0);
  const Scalar missing = frame_iat(r, 1, 0);
  EXPECT_FALSE(missing.is(types::ScalarTag::Int64) || missing.is(types::ScalarTag::Float64));
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"a", "b", "a"}));

  const DataFrame dup = frame_set_row_index(f, index::index_from_int64_vec({1, 1, 2}));
  EXPECT_EQ(error_of([&] { reindex::frame_reindex_labels(dup, {IndexLabel::int64(1)}); }),
            gate("reindex cannot handle duplicate index labels"));
}

TEST(FrameCopy, DeepOrNotIsAnIndependentCopy) {
  for (bool deep : {false, true}) {
    const DataFrame f = abc();
    DataFrame c = frame_copy(f, deep);
    column_store_set(*c.store.eager(), "b", ints({0, 0, 0}));
    EXPECT_EQ(column_values(f, 1), (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(column_values(c, 1), (std::vector<std::int64_t>{0, 0, 0}));
  }
  EXPECT_FALSE(row_index_is_empty(abc()));
}

}  // namespace
}  // namespace qv::frame
