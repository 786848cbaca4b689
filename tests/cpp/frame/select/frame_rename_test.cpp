#include <gtest/gtest.h>

#include "frame/model/column_labels.h"
#include "frame/select/frame_affix.h"
#include "frame/select/frame_rename.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace frame_rename_test_local {

using testing::column_values;
using testing::error_of;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::level_texts;
using testing::names_of;
using testing::rejection_of;
using types::IndexLabel;

DataFrame rn_ab() { return frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}); }

DataFrame rn_strict(DataFrame f) {
  f.allows_duplicate_labels = false;
  return f;
}

// Two rows labelled 1 and 2, index named "k".
DataFrame rn_rows12() {
  DataFrame f = rn_ab();
  Index index = index::index_new({IndexLabel::int64(1), IndexLabel::int64(2)});
  index.set_name(index::label_name_from_str("k"));
  f.index = std::move(index);
  return f;
}

// Rows under three levels x, (unnamed), z.
DataFrame rn_three_levels() {
  DataFrame f = rn_ab();
  MultiIndex mi = index::multiindex_from_tuples(
      {{IndexLabel::utf8("p"), IndexLabel::int64(1), IndexLabel::utf8("u")},
       {IndexLabel::utf8("q"), IndexLabel::int64(2), IndexLabel::utf8("v")}});
  mi = index::multiindex_with_names(
      std::move(mi), {index::label_name_from_str("x"), std::nullopt, index::label_name_from_str("z")});
  return frame_with_row_levels(f, std::move(mi));
}

TEST(FrameRename, ColumnsLaterPairWinsAbsentIgnored) {
  const std::vector<ColumnRename> mapping = {{"a", "x"}, {"zz", "q"}, {"a", "y"}};
  const DataFrame out = frame_rename_columns(rn_ab(), mapping);
  EXPECT_EQ(names_of(out), (NameList{"y", "b"}));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{1, 2}));
}

TEST(FrameRename, CollidingNamesRefusedOnlyWhenDuplicatesAreDisallowed) {
  const std::vector<ColumnRename> mapping = {{"a", "b"}};
  EXPECT_EQ(names_of(frame_rename_columns(rn_ab(), mapping)), (NameList{"b", "b"}));
  const DataFrame s = rn_strict(rn_ab());
  EXPECT_EQ(rejection_of([&] { frame_rename_columns(s, mapping); }), "rename: duplicate labels are present");
  // Every path that can make labels collide refuses them on a strict frame.
  const DataFrame r = rn_strict(rn_rows12());
  const std::vector<RowRename> rows = {{IndexLabel::int64(1), IndexLabel::int64(2)}};
  EXPECT_EQ(rejection_of([&] { frame_rename_rows(r, rows); }), "rename: duplicate labels are present");
  DataFrame mixed = rn_strict(rn_ab());
  mixed.index = index::index_new({IndexLabel::int64(1), IndexLabel::utf8("1")});
  EXPECT_EQ(rejection_of([&] { frame_add_prefix(mixed, "p", 0); }), "rename: duplicate labels are present");
  const DataFrame near = rn_strict(frame_of({{"1", ints({1})}, {"11", ints({2})}}));
  EXPECT_EQ(rejection_of([&] { frame_add_suffix(near, "", 1); }), "no error");
  const DataFrame clash = rn_strict(frame_of({{"a", ints({1})}, {"b", ints({2})}}));
  EXPECT_EQ(rejection_of([&] { frame_rename_columns(clash, std::vector<ColumnRename>{{"b", "a"}}); }),
            "rename: duplicate labels are present");
  // With duplicates allowed the rows simply repeat.
  EXPECT_EQ(index_texts(frame_rename_rows(rn_rows12(), rows).index), (std::vector<std::string>{"2", "2"}));
}

TEST(FrameRename, RowsKeepTheIndexNameAndDropTheLevels) {
  const std::vector<RowRename> mapping = {{IndexLabel::int64(2), IndexLabel::utf8("two")}};
  const DataFrame out = frame_rename_rows(rn_rows12(), mapping);
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"1", "two"}));
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "k");
  EXPECT_EQ(column_values(out, 1), (std::vector<std::int64_t>{3, 4}));
  const DataFrame flat = frame_rename_rows(rn_three_levels(), mapping);
  EXPECT_EQ(frame_row_multiindex(flat), nullptr);
}

TEST(FrameAffix, PrefixAndSuffixOnBothAxes) {
  const DataFrame rows = frame_add_prefix(rn_rows12(), "p_", 0);
  EXPECT_EQ(index_texts(rows.index), (std::vector<std::string>{"p_1", "p_2"}));
  EXPECT_TRUE(index::index_values_slice(rows.index)[0].is(types::IndexLabelKind::Utf8));
  EXPECT_EQ(rows.index.name()->text, "k");
  EXPECT_EQ(names_of(frame_prefix_columns(rn_ab(), "c_")), (NameList{"c_a", "c_b"}));
  EXPECT_EQ(names_of(frame_suffix_columns(rn_ab(), "_s")), (NameList{"a_s", "b_s"}));
  EXPECT_EQ(index_texts(frame_add_suffix(rn_rows12(), "!", 0).index), (std::vector<std::string>{"1!", "2!"}));
  EXPECT_EQ(rejection_of([&] { frame_add_prefix(rn_ab(), "p", 2); }), "axis must be 0 or 1, got 2");
  EXPECT_EQ(rejection_of([&] { frame_add_suffix(rn_ab(), "p", -1); }), "axis must be 0 or 1, got -1");
}

TEST(FrameAffix, EveryLevelOfAColumnMultiIndexIsPrefixed) {
  DataFrame f = rn_ab();
  f.column_multiindex = index::multiindex_with_names(
      index::multiindex_from_tuples(
          {{IndexLabel::utf8("a"), IndexLabel::int64(1)}, {IndexLabel::utf8("b"), IndexLabel::int64(2)}}),
      {index::label_name_from_str("top"), std::nullopt});
  const DataFrame out = frame_prefix_columns(f, "p");
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*out.column_multiindex, 0), (std::vector<std::string>{"pa", "pb"}));
  EXPECT_EQ(level_texts(*out.column_multiindex, 1), (std::vector<std::string>{"p1", "p2"}));
  ASSERT_TRUE(out.column_multiindex->names[0].has_value());
  EXPECT_EQ(out.column_multiindex->names[0]->text, "top");
  EXPECT_FALSE(out.column_multiindex->names[1].has_value());
}

TEST(FrameDroplevel, FlatRowsBecomePositions) {
  const DataFrame out = frame_droplevel_rows(rn_rows12(), 0);
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"0", "1"}));
  EXPECT_FALSE(out.index.name().has_value());
  EXPECT_EQ(names_of(out), (NameList{"a", "b"}));
}

TEST(FrameDroplevel, RemainingLevelsJoinWithBar) {
  const DataFrame src = rn_three_levels();
  EXPECT_EQ(index_texts(src.index), (std::vector<std::string>{"p|1|u", "q|2|v"}));
  ASSERT_TRUE(src.index.name().has_value());
  EXPECT_EQ(src.index.name()->text, "x|z");

  const DataFrame no_x = frame_droplevel_rows(src, 0);
  EXPECT_EQ(index_texts(no_x.index), (std::vector<std::string>{"1|u", "2|v"}));
  EXPECT_EQ(no_x.index.name()->text, "z");
  ASSERT_NE(frame_row_multiindex(no_x), nullptr);
  EXPECT_EQ(index::multiindex_nlevels(*frame_row_multiindex(no_x)), 2u);

  const DataFrame unnamed = frame_droplevel_rows(no_x, 1);  // only the unnamed level left
  EXPECT_EQ(index_texts(unnamed.index), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(frame_row_multiindex(unnamed), nullptr);

  const DataFrame no_z = frame_droplevel_rows(src, 2);
  EXPECT_EQ(no_z.index.name()->text, "x");
  EXPECT_FALSE(frame_droplevel_rows(no_z, 0).index.name().has_value());
  EXPECT_EQ(column_values(no_z, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_NE(error_of([&] { frame_droplevel_rows(src, 3); }), "no error");
}

TEST(FrameDroplevel, NoNamedLevelGivesAnUnnamedFlatIndex) {
  const MultiIndex mi = index::multiindex_from_tuples(
      {{IndexLabel::utf8("a"), IndexLabel::int64(1)}, {IndexLabel::utf8("b"), IndexLabel::int64(2)}});
  const Index flat = flat_index_from_levels(mi, "|");
  EXPECT_EQ(index_texts(flat), (std::vector<std::string>{"a|1", "b|2"}));
  EXPECT_FALSE(flat.name().has_value());
}

}  // namespace frame_rename_test_local
}  // namespace
}  // namespace qv::frame
