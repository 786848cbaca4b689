#include "frame/select/label_helpers.h"

#include <gtest/gtest.h>

#include "columnar/storage/column_views.h"
#include "frame_test_support.h"
#include "index/index_build.h"
#include "types/scalar_text.h"
#include "index/label_name.h"
#include "index/multi_index.h"

namespace qv::frame {
namespace {
namespace label_helpers_test_local {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using types::IndexLabel;

Index texts(std::vector<std::string> v) {
  index::LabelVec labels;
  for (auto& s : v) labels.push_back(IndexLabel::utf8(s));
  return index::index_new(std::move(labels));
}

TEST(DropLabelPositions, KeptPositionsAndMissingLabels) {
  const Index range = index::default_range_index(6);
  // Repeats dropped once, out-of-order labels sorted, unknown labels listed in order.
  const std::vector<IndexLabel> asked{IndexLabel::int64(4), IndexLabel::int64(1), IndexLabel::int64(9),
                                      IndexLabel::int64(1), IndexLabel::int64(0), IndexLabel::int64(-2)};
  const auto got = drop_label_positions(range, asked);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->kept, (std::vector<std::uint64_t>{2, 3, 5}));
  ASSERT_EQ(got->missing.size(), 2u);
  EXPECT_EQ(types::label_to_string(got->missing[0]), "9");
  EXPECT_EQ(types::label_to_string(got->missing[1]), "-2");

  const Index t = texts({"a", "b", "c", "d", "e"});
  const std::vector<IndexLabel> four{IndexLabel::utf8("b"), IndexLabel::utf8("x"), IndexLabel::utf8("b"),
                                     IndexLabel::utf8("e")};
  const auto some = drop_label_positions(t, four);
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(some->kept, (std::vector<std::uint64_t>{0, 2, 3}));
  ASSERT_EQ(some->missing.size(), 1u);

  // Not applicable: five labels on a text index, or any repeated index label.
  std::vector<IndexLabel> five = four;
  five.push_back(IndexLabel::utf8("a"));
  EXPECT_FALSE(drop_label_positions(t, five).has_value());
  EXPECT_FALSE(drop_label_positions(texts({"a", "a"}), std::vector<IndexLabel>{IndexLabel::utf8("a")}).has_value());
}

std::vector<std::string> category_texts(const Column& c) {
  std::vector<std::string> out;
  for (const auto& v : c.categories()->categories) out.push_back(types::scalar_to_text(v));
  return out;
}

TEST(CategoricalColumnFromIndex, CodesAndCategoryKinds) {
  struct Case {
    const char* what;
    index::LabelVec labels;
    index::LabelVec categories;
    std::vector<std::int32_t> codes;
    std::vector<std::string> category_texts;
    types::ScalarTag category_tag;
  };
  const Case cases[] = {
      {"label outside the categories",
       {IndexLabel::utf8("b"), IndexLabel::utf8("z"), IndexLabel::utf8("a")},
       {IndexLabel::utf8("a"), IndexLabel::utf8("b")},
       {1, -1, 0},
       {"a", "b"},
       types::ScalarTag::Utf8},
      {"integers and texts become texts",
       {IndexLabel::utf8("a"), IndexLabel::int64(1)},
       {IndexLabel::int64(1), IndexLabel::utf8("a")},
       {1, 0},
       {"1", "a"},
       types::ScalarTag::Utf8},
      {"integers keep their kind",
       {IndexLabel::int64(7), IndexLabel::int64(7), IndexLabel::int64(5)},
       {IndexLabel::int64(5), IndexLabel::int64(7)},
       {1, 1, 0},
       {"5", "7"},
       types::ScalarTag::Int64},
  };
  for (const Case& c : cases) {
    const Column col = categorical_column_from_index(index::index_new(c.labels), {c.categories, true});
    ASSERT_NE(col.categories(), nullptr) << c.what;
    const auto codes = columnar::column_category_codes_view(col);
    ASSERT_TRUE(codes.has_value()) << c.what;
    EXPECT_EQ(std::vector<std::int32_t>(codes->begin(), codes->end()), c.codes) << c.what;
    EXPECT_EQ(category_texts(col), c.category_texts) << c.what;
    EXPECT_EQ(col.categories()->categories.front().tag(), c.category_tag) << c.what;
    EXPECT_TRUE(col.categories()->ordered) << c.what;
  }
}

TEST(SetIndexAppend, OldIndexLevelThenKeys) {
  DataFrame f = frame_of({{"b", ints({5, 6})}, {"c", ints({1, 2})}});
  f.index.set_name(index::label_name_from_str("a"));
  const DataFrame out = frame_set_index_append(f, {"b"}, true, "/");
  ASSERT_TRUE(out.row_multiindex.has_value());
  ASSERT_EQ(out.row_multiindex->names.size(), 2u);
  EXPECT_EQ(out.row_multiindex->names[0]->text, "a");
  EXPECT_EQ(out.row_multiindex->names[1]->text, "b");
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"0/5", "1/6"}));
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"c"}));

  // Appending again keeps both old levels.
  const DataFrame twice = frame_set_index_append(out, {"c"}, false, "/");
  EXPECT_EQ(index::multiindex_nlevels(*twice.row_multiindex), 3u);
  EXPECT_EQ(index_texts(twice.index), (std::vector<std::string>{"0/5/1", "1/6/2"}));

  EXPECT_EQ(testing::rejection_of([&] { frame_set_index_append(f, {"zz"}, true, "/"); }), "column 'zz' not found");
}

}  // namespace label_helpers_test_local
}  // namespace
}  // namespace qv::frame
