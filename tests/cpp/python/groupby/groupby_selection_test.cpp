// The state a column selection of DataFrame.groupby hands on: the SeriesGroupBy record (keys
// themselves or per-row group codes with a key table), the narrowed DataFrameGroupBy, and the
// encoded names of repeated column labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/groupby/series_grouping.h"
#include "types/scalar_display.h"
#include "frame/model/column_labels.h"
#include "python/groupby/groupby_state.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "groupby/grouped_object_test_support.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

constexpr const char* kFrame = "qv.DataFrame({'k': ['x', 'y', 'x', None], 'j': [1, 1, 2, 2], 'a': [1, 2, 3, 4]})";

std::vector<std::string> column_scalar_texts(const columnar::Column& c) {
  std::vector<std::string> out;
  for (const types::Scalar& v : columnar::column_values(c)) out.push_back(types::scalar_to_string(v));
  return out;
}

const PyDataFrameGroupBy& groupby_of(nb::handle obj) {
  const PyDataFrameGroupBy* g = downcast<PyDataFrameGroupBy>(obj);
  if (g == nullptr) throw std::runtime_error("not a DataFrameGroupBy");
  return *g;
}

const PySeriesGroupBy& series_groupby_of(nb::handle obj) {
  const PySeriesGroupBy* g = downcast<PySeriesGroupBy>(obj);
  if (g == nullptr) throw std::runtime_error("not a SeriesGroupBy");
  return *g;
}

}  // namespace

TEST(GroupbySelection, DirectKeySharesTheGroupCache) {
  nb::object g = eval(std::string(kFrame) + ".groupby('k', sort=False, group_keys=False)");
  nb::object s = g.attr("__getitem__")("a");
  const PySeriesGroupBy& rec = series_groupby_of(s);
  EXPECT_EQ(rec.values.name.text, "a");
  EXPECT_EQ(rec.key.name.text, "k");
  EXPECT_FALSE(rec.key_table.has_value());
  EXPECT_EQ(column_scalar_texts(rec.values.values), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(columnar::column_len(rec.key.values), 4u);
  EXPECT_EQ(rec.group_cache.get(), groupby_of(g).group_cache.get());
  EXPECT_FALSE(rec.sort);
  EXPECT_TRUE(rec.as_index);
  EXPECT_FALSE(rec.group_keys);
}

TEST(GroupbySelection, OneKeyWithoutDropnaIsCoded) {
  nb::object g = eval(std::string(kFrame) + ".groupby('k', dropna=False, as_index=False)");
  nb::object s = g.attr("__getitem__")("a");
  const PySeriesGroupBy& rec = series_groupby_of(s);
  ASSERT_TRUE(rec.key_table.has_value());
  EXPECT_EQ(rec.key.name.text, "");
  EXPECT_EQ(column_scalar_texts(rec.key.values), (std::vector<std::string>{"0", "1", "0", "2"}));
  ASSERT_TRUE(rec.key_table->name().has_value());
  EXPECT_EQ(rec.key_table->name()->text, "k");
  EXPECT_EQ(index::index_len(*rec.key_table), 3u);
  EXPECT_EQ(label_texts(*rec.key_table)[0], "x");
  EXPECT_EQ(label_texts(*rec.key_table)[1], "y");
  EXPECT_TRUE(types::label_is_missing(index::index_values_slice(*rec.key_table)[2]));
  EXPECT_NE(rec.group_cache.get(), groupby_of(g).group_cache.get());
  EXPECT_FALSE(rec.as_index);
}

TEST(GroupbySelection, SeveralKeysCarryAKeyMultiIndex) {
  nb::object g = eval(std::string(kFrame) + ".groupby(['j', 'k'])");
  nb::object s = g.attr("__getitem__")("a");
  const PySeriesGroupBy& rec = series_groupby_of(s);
  ASSERT_TRUE(rec.key_table.has_value());
  ASSERT_TRUE(rec.key_table->row_multiindex() != nullptr);
  // (1, x), (1, y), (2, x); the row with a missing k is in no group.
  EXPECT_EQ(index::index_len(*rec.key_table), 3u);
  const std::vector<std::string> codes = column_scalar_texts(rec.key.values);
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(codes[0], "0");
  EXPECT_EQ(codes[1], "1");
  EXPECT_EQ(codes[2], "2");
}

TEST(GroupbySelection, CategoricalKeyTableKeepsTheCategories) {
  nb::object g = eval(
      "qv.DataFrame({'k': qv.Series(['y', 'x', 'y']).astype('category'), 'v': [1, 2, 3]})"
      ".groupby('k', dropna=False)");
  nb::object s = g.attr("__getitem__")("v");
  const PySeriesGroupBy& rec = series_groupby_of(s);
  ASSERT_TRUE(rec.key_table.has_value());
  ASSERT_TRUE(rec.key_table->categories() != nullptr);
  EXPECT_EQ(rec.key_table->categories()->labels.size(), 2u);
}

TEST(GroupbySelection, ListSelectionNarrowsTheFrame) {
  nb::object g = eval(std::string(kFrame) + ".groupby('k', sort=False)");
  nb::object sel = g.attr("__getitem__")(eval("['a', 'j', 'a', 'k']"));
  const PyDataFrameGroupBy& st = groupby_of(sel);
  EXPECT_EQ(frame::frame_column_names_owned(st.frame), (std::vector<std::string>{"k", "a", "j"}));
  ASSERT_TRUE(st.selection.has_value());
  EXPECT_EQ(*st.selection, (std::vector<std::string>{"a", "j", "k"}));
  EXPECT_EQ(st.group_cache.get(), groupby_of(g).group_cache.get());
  EXPECT_FALSE(st.sort);
}

TEST(GroupbySelection, RepeatedLabelsAreEncoded) {
  nb::object g = eval("qv.DataFrame([[1, 2, 3, 4]], columns=['k', 'v', 'v', 'w']).groupby('k')");
  const PyDataFrameGroupBy& st = groupby_of(g);
  ASSERT_TRUE(st.label_source != nullptr);
  ASSERT_EQ(st.label_source->pairs.size(), 2u);
  const std::vector<std::string> names = frame::frame_column_names_owned(st.frame);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "k");
  EXPECT_EQ(names[3], "w");
  for (std::size_t i : {1u, 2u}) {
    EXPECT_NE(names[i].find(kLabelSeparator), std::string::npos);
    EXPECT_EQ(groupby_column_name(st, names[i]).text, "v");
  }
  EXPECT_EQ(expand_label_source(st, "v"), (std::vector<std::string>{names[1], names[2]}));
  EXPECT_TRUE(expand_label_source(st, "w").empty());
  EXPECT_EQ(groupby_column_name(st, "w").text, "w");
  // A frame without repeated labels has no label source.
  nb::object plain = eval(std::string(kFrame) + ".groupby('k')");
  EXPECT_TRUE(groupby_of(plain).label_source == nullptr);
}

TEST(GroupbySelection, RepeatedIntegerLabelsKeepTheirKind) {
  nb::object g = eval("qv.DataFrame([[1, 2, 3]], columns=[0, 1, 1]).groupby(0)");
  const PyDataFrameGroupBy& st = groupby_of(g);
  const std::vector<std::string> encoded = expand_label_source(st, "1");
  ASSERT_EQ(encoded.size(), 2u);
  const index::LabelName name = groupby_column_name(st, encoded[0]);
  ASSERT_TRUE(name.label.has_value());
  EXPECT_TRUE(name.label->is(types::IndexLabelKind::Int64));
  ASSERT_TRUE(st.key_names[0].has_value());
  EXPECT_TRUE(st.key_names[0]->label.has_value());
}

TEST(GroupbySelection, UnusedCategoriesInCategoryOrder) {
  nb::object df = eval(
      "qv.DataFrame({'k': qv.Series(['d', 'b', 'c', 'a', 'b']).astype('category'), 'v': [1, 2, 3, 4, 5]})"
      ".iloc[[1, 4]]");
  nb::object g = df.attr("groupby")("k");
  const PyDataFrameGroupBy& st = groupby_of(g);
  std::vector<std::string> unused;
  for (const types::Scalar& c : st.unused_categories) unused.push_back(types::scalar_to_string(c));
  EXPECT_EQ(unused, (std::vector<std::string>{"'a'", "'c'", "'d'"}));
  nb::dict kw;
  kw["observed"] = true;
  nb::object observed = df.attr("groupby")("k", **kw);
  EXPECT_TRUE(groupby_of(observed).unused_categories.empty());
}

}  // namespace qv::py::test
