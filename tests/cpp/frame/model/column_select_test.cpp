#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/lazy_transpose.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using types::IndexLabel;
using testing::error_of;
using testing::first;
using testing::ints;
using testing::level_texts;

// Two rows; column k holds k * 10 in its first row.
DataFrame numbered_frame(NameList names) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto v = static_cast<std::int64_t>(k) * 10;
    pairs.emplace_back(names[k], ints({v, v + 1}));
  }
  return frame_from_store(index::default_range_index(2), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

std::vector<std::int64_t> firsts(const DataFrame& f) {
  std::vector<std::int64_t> out;
  for (std::uint64_t j = 0; j < frame_shape(f).second; ++j) out.push_back(first(*frame_column_at(f, j)));
  return out;
}

MultiIndex named_two_level(std::vector<std::string> top, std::vector<std::string> bottom) {
  index::LabelVec a, b;
  for (auto& t : top) a.push_back(IndexLabel::utf8(t));
  for (auto& t : bottom) b.push_back(IndexLabel::utf8(t));
  return index::multiindex_with_names(index::multiindex_from_arrays({a, b}),
                                      {index::label_name_from_str("l0"), std::nullopt});
}

TEST(SelectColumns, RepeatedNamesAndDuplicateGate) {
  DataFrame f = numbered_frame({"a", "b", "a"});
  DataFrame s = select_columns(f, std::vector<std::string>{"a"});
  EXPECT_EQ(frame_column_names_owned(s), (NameList{"a", "a"}));
  EXPECT_EQ(firsts(s), (std::vector<std::int64_t>{0, 20}));
  DataFrame bb = select_columns(f, std::vector<std::string>{"b", "b", "a"});
  EXPECT_EQ(firsts(bb), (std::vector<std::int64_t>{10, 10, 0, 20}));

  f.allows_duplicate_labels = false;
  for (auto names : {std::vector<std::string>{"a"}, std::vector<std::string>{"b", "b"}}) {
    EXPECT_EQ(error_of([&] { select_columns(f, names); }),
              "compatibility gate rejected operation: select_columns: duplicate labels are present");
  }
  DataFrame only_b = select_columns(f, std::vector<std::string>{"b"});
  EXPECT_FALSE(only_b.allows_duplicate_labels);

  try {
    select_columns(f, std::vector<std::string>{"b", "x"});
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(), "column 'x' not found");
    EXPECT_EQ(e.category(), ErrorCategory::KeyError);
  }
}

TEST(SelectColumns, EmptySelectionAndColumnMultiIndex) {
  DataFrame f = numbered_frame({"a", "b", "c"});
  f.column_multiindex = named_two_level({"x", "x", "y"}, {"p", "q", "r"});
  DataFrame none = select_columns(f, std::vector<std::string>{});
  EXPECT_EQ(frame_shape(none), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  ASSERT_TRUE(none.column_multiindex.has_value());
  EXPECT_EQ(index::multiindex_height(*none.column_multiindex), 0u);

  DataFrame ca = select_columns(f, std::vector<std::string>{"c", "a"});
  ASSERT_TRUE(ca.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*ca.column_multiindex, 0), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(level_texts(*ca.column_multiindex, 1), (std::vector<std::string>{"r", "p"}));
  ASSERT_TRUE(ca.column_multiindex->names[0].has_value());
  EXPECT_EQ(ca.column_multiindex->names[0]->text, "l0");
}

TEST(ColumnMultiindexTake, PositionPastHeight) {
  const MultiIndex mi = named_two_level({"x", "y"}, {"p", "q"});
  EXPECT_EQ(error_of([&] { column_multiindex_take(mi, std::vector<std::uint64_t>{1, 2}); }),
            "compatibility gate rejected operation: column position 2 out of bounds for MultiIndex width 2");
  EXPECT_EQ(level_texts(column_multiindex_take(mi, std::vector<std::uint64_t>{1, 1}), 1),
            (std::vector<std::string>{"q", "q"}));
}

TEST(DropColumns, EveryBearerGoesAndAbsentNamesFail) {
  DataFrame f = numbered_frame({"a", "b", "a"});
  f.allows_duplicate_labels = false;
  DataFrame d = frame_drop_columns(f, std::vector<std::string>{"a", "a"});
  EXPECT_EQ(frame_column_names_owned(d), (NameList{"b"}));
  EXPECT_EQ(firsts(d), (std::vector<std::int64_t>{10}));
  EXPECT_FALSE(d.allows_duplicate_labels);
  EXPECT_EQ(error_of([&] { frame_drop_columns(f, std::vector<std::string>{"b", "zz"}); }),
            "compatibility gate rejected operation: column 'zz' not found");
  // The source is untouched.
  EXPECT_EQ(frame_shape(f).second, 3u);
}

TEST(DropColumns, IntegerRangeColumns) {
  DataFrame f = frame_with_column_range(numbered_frame({"0", "1", "2", "3", "4"}), {0, 5, 1});
  ASSERT_TRUE(frame_column_range(f).has_value());

  DataFrame gap = frame_drop_columns(f, std::vector<std::string>{"2"});
  EXPECT_EQ(frame_column_names_owned(gap), (NameList{"0", "1", "3", "4"}));
  // The copied marker no longer fits the names, so readers ignore it.
  ASSERT_TRUE(gap.columns.range.has_value());
  EXPECT_EQ(*gap.columns.range, (index::RangeSpan{0, 5, 1}));
  EXPECT_FALSE(frame_column_range(gap).has_value());
  EXPECT_TRUE(frame_column_label(gap, "3").is(types::IndexLabelKind::Int64));

  DataFrame tail = frame_drop_columns(f, std::vector<std::string>{"4"});
  ASSERT_TRUE(frame_column_range(tail).has_value());
  EXPECT_EQ(*frame_column_range(tail), (index::RangeSpan{0, 4, 1}));
}

TEST(SetColumnNames, LengthCheckAndMetadataDropped) {
  DataFrame f = numbered_frame({"a", "b"});
  f.columns.name = index::label_name_from_str("features");
  f.allows_duplicate_labels = false;
  try {
    frame_set_column_names(f, {"x"});
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
    EXPECT_EQ(e.index_len(), 1u);
    EXPECT_EQ(e.column_len(), 2u);
  }
  DataFrame r = frame_set_column_names(f, {"x", "x"});
  EXPECT_EQ(frame_column_names_owned(r), (NameList{"x", "x"}));
  EXPECT_EQ(firsts(r), (std::vector<std::int64_t>{0, 10}));
  EXPECT_FALSE(r.columns.name.has_value());
  EXPECT_FALSE(r.allows_duplicate_labels);
}

// Source rows become columns 10, 11, 12 of a lazy transpose; column 10 + r holds r, r + 100.
DataFrame transposed() {
  std::vector<Column> sources{ints({0, 1, 2}), ints({100, 101, 102})};
  return DataFrame{index::default_range_index(2),
                   std::nullopt,
                   column_store_lazy(transpose_plan_new(types::DType(types::DTypeKind::Int64), sources, 3), 10),
                   column_labels_range(10, 3),
                   std::nullopt,
                   true};
}

TEST(SelectColumns, LazyTransposedFrame) {
  const DataFrame t = transposed();
  DataFrame s = select_columns(t, std::vector<std::string>{"12", "10"});
  EXPECT_EQ(frame_column_names_owned(s), (NameList{"12", "10"}));
  EXPECT_EQ(firsts(s), (std::vector<std::int64_t>{2, 0}));
  DataFrame d = frame_drop_columns(t, std::vector<std::string>{"11"});
  EXPECT_EQ(frame_column_names_owned(d), (NameList{"10", "12"}));
  EXPECT_EQ(firsts(d), (std::vector<std::int64_t>{0, 2}));
  DataFrame r = frame_set_column_names(t, {"x", "y", "z"});
  EXPECT_EQ(firsts(r), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(WithColumns, KeepsLabelsAndRefusesACountMismatch) {
  DataFrame f = frame_with_column_range(numbered_frame({"0", "1"}), {0, 2, 1});
  f.columns.name = index::label_name_from_str("n");
  DataFrame w = frame_with_columns(f, {ints({7, 7}), ints({8, 8})});
  EXPECT_EQ(firsts(w), (std::vector<std::int64_t>{7, 8}));
  EXPECT_TRUE(frame_column_range(w).has_value());
  EXPECT_EQ(w.columns.name->text, "n");
  EXPECT_EQ(firsts(f), (std::vector<std::int64_t>{0, 10}));
  // A short list would leave a label without its column.
  try {
    frame_with_columns(f, {ints({7, 7})});
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::LengthMismatch);
    EXPECT_EQ(e.index_len(), 2u);
    EXPECT_EQ(e.column_len(), 1u);
  }
}

}  // namespace
}  // namespace qv::frame
