// The stack and join helpers and the text rendering helpers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/frame/frame_support_text.h"
#include "python/reshape/stack_join_helpers.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace stack_text_test_local {

using types::IndexLabel;
using types::Scalar;

frame::DataFrame two_columns() {
  return frame::testing::frame_of(
      {{"a", columnar::column_from_i64_vec({1, 2})}, {"b", columnar::column_from_f64_vec({0.5, 1.5})}});
}

}  // namespace stack_text_test_local
}  // namespace

using namespace stack_text_test_local;

TEST(StackHelpers, LevelLabelsAndRowTuples) {
  const index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::utf8("x"), IndexLabel::utf8("y")}, {IndexLabel::int64(1), IndexLabel::int64(2)}});
  const auto levels = stack_level_labels(mi, 0, 2);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_TRUE(types::label_eq(levels[1][1], IndexLabel::int64(2)));
  EXPECT_EQ(row_label_tuple(levels, 1).size(), 2u);
  EXPECT_TRUE(types::label_eq(row_label_tuple(levels, 0)[0], IndexLabel::utf8("x")));
  EXPECT_THROW(row_label_tuple(levels, 2), qv::Panic);
  EXPECT_NE(error_of([&] { stack_level_labels(mi, 1, 3); }).rfind("ValueError: ", 0), std::string::npos);
}

TEST(StackHelpers, CellsByKeyAndPair) {
  const frame::DataFrame df = two_columns();
  StackKeyMap keys;
  keys.emplace(StackColumnKey{{IndexLabel::utf8("A")}, {IndexLabel::int64(1)}}, 0);
  keys.emplace(StackColumnKey{{IndexLabel::utf8("A")}, {IndexLabel::int64(2)}}, 1);
  keys.emplace(StackColumnKey{{IndexLabel::utf8("B")}, {IndexLabel::int64(1)}}, 7);  // no column there
  const std::vector<StackColumnKey> wanted = {
      {{IndexLabel::utf8("A")}, {IndexLabel::float64(2.0)}},  // labels compare numerically
      {{IndexLabel::utf8("A")}, {IndexLabel::int64(1)}},
      {{IndexLabel::utf8("B")}, {IndexLabel::int64(1)}},
      {{IndexLabel::utf8("B")}, {IndexLabel::int64(3)}},
      {{IndexLabel::utf8("A")}, {IndexLabel::int64(1), IndexLabel::int64(1)}},  // arity differs
  };
  const auto cells = stack_cell_values_by_key(df, 1, wanted, keys);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].as_f64(), 1.5);
  EXPECT_EQ(cells[1].as_int64(), 2);
  for (int i : {2, 3, 4}) {
    ASSERT_TRUE(cells[i].is(types::ScalarTag::Null)) << i;
    EXPECT_EQ(cells[i].null_kind(), types::NullKind::NaN) << i;
  }
  EXPECT_THROW(stack_cell_values_by_key(df, 2, wanted, keys), qv::Panic);

  StackPairMap pairs;
  pairs.emplace(LabelPair{IndexLabel::utf8("A"), IndexLabel::utf8("u")}, 1);
  const std::vector<IndexLabel> inner = {IndexLabel::utf8("u"), IndexLabel::utf8("v")};
  std::vector<Scalar> out = {Scalar::int64(-1)};
  stack_cell_values_by_pair(df, 0, IndexLabel::utf8("A"), inner, pairs, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].as_f64(), 0.5);
  EXPECT_TRUE(out[2].is_missing());
}

TEST(StackHelpers, LabelTakesAndPairTexts) {
  const std::vector<IndexLabel> nums = {IndexLabel::int64(1), IndexLabel::int64(2)};
  const std::vector<IndexLabel> texts = {IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("c")};
  const std::vector<PositionPair> pairs = {{0, 0}, {1, 2}};
  const auto joined = pair_label_text(pairs, nums, texts);
  EXPECT_EQ(joined[0].as_utf8(), "1|a");
  EXPECT_EQ(joined[1].as_utf8(), "2|c");
  EXPECT_EQ(take_labels_first_of_pair(pairs, nums)[1].as_int64(), 2);
  EXPECT_EQ(take_labels_second_of_pair(pairs, texts)[1].as_utf8(), "c");
  EXPECT_THROW(take_labels_first_of_pair(pairs, std::vector<IndexLabel>{IndexLabel::int64(1)}), qv::Panic);
  const std::vector<PositionPair> beyond = {{0, 3}};
  EXPECT_THROW(pair_label_text(beyond, nums, texts), qv::Panic);
  const std::vector<std::uint64_t> positions = {2, 2, 0};
  EXPECT_EQ(take_labels_at_positions(positions, texts)[0].as_utf8(), "c");
  EXPECT_THROW(take_labels_at_positions(positions, nums), qv::Panic);
}

TEST(StackHelpers, ColumnLabelMapRecordsTypedFirstLabels) {
  frame::DataFrame df = frame::testing::frame_of(
      {{"1", columnar::column_from_i64_vec({1})}, {"a", columnar::column_from_i64_vec({2})}});
  df.columns.tz = "UTC";
  const std::vector<LabelVec> keys = {{IndexLabel::int64(1), IndexLabel::utf8("x")},
                                      {IndexLabel::utf8("a"), IndexLabel::utf8("y")}};
  const frame::DataFrame out = frame_set_column_label_map(std::move(df), keys);
  EXPECT_FALSE(out.columns.tz.has_value());
  ASSERT_TRUE(out.columns.label_map);
  EXPECT_EQ(out.columns.label_map->size(), 1u);  // the text label naming a column is skipped
  EXPECT_EQ(out.columns.label_map->at("1").as_int64(), 1);
  EXPECT_THROW(frame_set_column_label_map(two_columns(), std::vector<LabelVec>{{}}), qv::Panic);
  EXPECT_FALSE(frame_set_column_label_map(two_columns(), std::vector<LabelVec>{}).columns.label_map);
}

TEST(JoinHelpers, MembershipAndRowAxisName) {
  const std::vector<IndexLabel> labels = {IndexLabel::int64(1), IndexLabel::utf8("z")};
  LabelSet set = {IndexLabel::float64(1.0)};
  EXPECT_TRUE(label_in_set_or_all(false, labels, set, 0));
  EXPECT_FALSE(label_in_set_or_all(false, labels, set, 1));
  EXPECT_TRUE(label_in_set_or_all(true, labels, set, 9));  // the set is not consulted
  EXPECT_THROW(label_in_set_or_all(false, labels, set, 2), qv::Panic);

  const frame::DataFrame df = two_columns();
  const frame::DataFrame named = frame_rename_row_axis(df, index::label_name_from_str("r"));
  EXPECT_EQ(named.index.name()->text, "r");
  EXPECT_FALSE(df.index.name().has_value());
  EXPECT_EQ(frame::frame_shape(named), frame::frame_shape(df));

  frame::DataFrame multi = two_columns();
  multi.row_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::int64(1), IndexLabel::int64(2)}});
  EXPECT_EQ(frame::testing::error_of([&] { frame_rename_row_axis(multi, std::nullopt); }),
            "compatibility gate rejected operation: DataFrame.rename_axis: scalar name requires a flat row index");
}

TEST(TextHelpers, PaddingAndJustifying) {
  const std::vector<std::string> texts = {"abc", "\xc3\xa9"};
  EXPECT_EQ(pad_texts_left_aligned(texts, 5), (std::vector<std::string>{"abc  ", "\xc3\xa9    "}));
  EXPECT_EQ(pad_texts_left_aligned(texts, 2)[0], "abc");
  std::vector<std::string> in_place = texts;
  pad_texts_left_aligned_in_place(in_place, 4);
  EXPECT_EQ(in_place[1], "\xc3\xa9   ");
  // Too wide is the caller's error, not a broken invariant: an ordinary exception.
  EXPECT_THROW(pad_texts_left_aligned(texts, 65536), qv::Error);

  struct Case {
    std::vector<std::string> cells;
    std::uint8_t code;
    std::uint64_t content, column;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"ab"}, 1, 2, 5, {"  ab "}},
      {{"ab"}, 1, 2, 6, {"  ab  "}},
      {{"abc"}, 1, 3, 6, {" abc  "}},
      {{"1", "100"}, 2, 3, 5, {"    1", "  100"}},
      {{"1", "100"}, 0, 3, 5, {"  1  ", "100  "}},
      {{"toolong"}, 0, 3, 5, {"toolong"}},
  };
  for (const auto& c : cases) EXPECT_EQ(justify_cell_texts(c.cells, c.code, c.content, c.column), c.want);
}

TEST(TextHelpers, TableLinesAndCellColumns) {
  const std::vector<std::vector<std::string>> columns = {{"a", "b"}, {"x"}, {"1", "2"}};
  const std::vector<std::uint64_t> widths = {2, 3, 1};
  // Row 1: the short middle column pads an empty cell; the table's last column gets no gap.
  EXPECT_EQ(render_table_line(columns, 1, 0, 3, widths, 2, 0, 3), "b        2");
  // A block that is not the table's end keeps the gap after its last column.
  EXPECT_EQ(render_table_line(columns, 0, 0, 2, widths, 1, 0, 5), "a  x   ");
  EXPECT_THROW(render_table_line(columns, 0, 0, 4, widths, 1, 0, 5), qv::Panic);

  const std::vector<std::vector<std::string>> table = {{"a", "b"}, {"c", "d"}};
  EXPECT_EQ(column_cell_texts(table, 1), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(column_cell_views(table, 0)[1], "c");
  EXPECT_THROW(column_cell_texts(table, 2), qv::Panic);

  const std::vector<std::vector<std::string>> widths_of = {{"ab", "\xc3\xa9"}, {"x", "xyz"}};
  EXPECT_EQ(row_text_width(0, 2, widths_of), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(row_text_width(0, 1, std::vector<std::vector<std::string>>{}), (std::vector<std::uint64_t>{0}));
  EXPECT_THROW(row_text_width(0, 2, columns), qv::Panic);
}

TEST(TextHelpers, PythonTexts) {
  const index::Index idx = index::default_range_index(3);
  const std::vector<std::uint64_t> positions = {2, 0};
  EXPECT_EQ(index_label_texts_via_callable(positions, idx, eval("lambda v: v * 10")),
            (std::vector<std::string>{"20", "0"}));
  const std::vector<std::uint64_t> beyond = {3};
  EXPECT_THROW(index_label_texts_via_callable(beyond, idx, eval("str")), qv::Panic);
  EXPECT_EQ(error_of([&] { index_label_texts_via_callable(positions, idx, eval("lambda v: 1 / 0")); }),
            "ZeroDivisionError: division by zero");

  EXPECT_EQ(header_texts(eval("['a', 'b']")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(error_of([] { header_texts(eval("['a', 3]")); }), "TypeError: object of type 'int' has no len()");

  const index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::int64(1), IndexLabel::float64(2.5)}});
  EXPECT_EQ(multiindex_row_key_texts(mi, 0, 2), (std::vector<std::string>{"('a', 1)", "('b', 2.5)"}));
  EXPECT_EQ(multiindex_row_key_texts(mi, 2, 3), (std::vector<std::string>{"()"}));
}

}  // namespace qv::py::test
